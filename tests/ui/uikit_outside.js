// The UI kit from outside: a named function, dialogs and menus opened and
// answered as an operator would, and the quit confirmation. Run by
// uikit_outside.py against the real application.
const visible = () => JSON.parse(brv.settings()).options.transitionDisplay.visible;
brv.log("transition panel " + visible());
brv.exec("TransitionPanelShowHide");
brv.log("transition panel after TransitionPanelShowHide " + visible());

// Input Search, answered with Clear.
brv.hook("uiAction", "inputSearch");
brv.answerModal("Clear", 400);
brv.sleep(700);

// Category Names, answered with OK.
brv.hook("uiAction", "categoryNames");
brv.answerModal("OK", 400);
brv.sleep(700);
brv.log("category names " + JSON.stringify(JSON.parse(brv.state()).categoryNames));

// The Add Input quick menu: Colour Bars.
const inputTypes = () => JSON.parse(brv.state()).inputs.map(i => i.type);
const before = inputTypes().length;
brv.hook("uiAction", "addInputMenu");
brv.capturePopup("%DIR%/add_input_menu.png", 500, "Colour Bars");
brv.sleep(900);
brv.log("inputs added " + inputTypes().slice(before).join(","));

// The news channel window by its id, and an id nobody registered.
brv.openDialog("telegram");
brv.sleep(300);
brv.log("windows " + brv.windows());
brv.openDialog("titleDesigner");

// The Tools menu, then its Customize dialog, cancelled.
brv.openToolsMenu();
brv.capturePopup("%DIR%/tools_menu.png", 500, "Customize");
brv.answerModal("Cancel", 1100);
brv.sleep(1500);

// New Preset, cancelled (the production was changed: first the save
// question, answered with Discard).
brv.hook("uiAction", "newPreset");
brv.answerModal("Discard", 400);
brv.answerModal("Cancel", 900);
brv.sleep(1300);

// Quitting asks: No keeps it running, Yes ends it.
brv.updateSettings('{"options":{"confirmExit":true}}');
brv.exec("SavePreset", "", "%DIR%/saved.brvp");
brv.answerModal("No", 500);
brv.requestQuit("");
brv.sleep(1000);
brv.log("still running after No");
brv.answerModal("Yes", 500);
brv.requestQuit("");
"done"
