// The UI kit from outside: a named function, dialogs and menus opened and
// answered as an operator would, and the quit confirmation. Run by
// uikit_outside.py against the real application.
//
// A modal window holds this script inside its own event loop until it is
// answered, and on a loaded machine it can open long after it was asked
// for. So each answer is armed before the window is asked for, from timers
// that look for the window by its title every 100 ms (for up to 30 s) and
// answer it once it is open; the script then waits until it was answered.
var answered = 0;
function answerWhenOpen(title, button, tries) {
  if (tries === undefined) tries = 300;
  if (tries > 0 && brv.windows().split("|").indexOf(title) < 0) {
    brv.later(100, "answerWhenOpen(" + JSON.stringify(title) + ", " + JSON.stringify(button) +
                       ", " + (tries - 1) + ")");
    return;
  }
  brv.answerModal(button, 0);
  answered++;
}
function waitAnswered(count) {
  for (var i = 0; i < 300 && answered < count; ++i) brv.sleep(100);
}

const visible = () => JSON.parse(brv.settings()).options.transitionDisplay.visible;
brv.log("transition panel " + visible());
brv.exec("TransitionPanelShowHide");
brv.log("transition panel after TransitionPanelShowHide " + visible());

// Input Search, answered with Clear.
answerWhenOpen("Input Search", "Clear");
brv.hook("uiAction", "inputSearch");
waitAnswered(1);

// Category Names, answered with OK.
answerWhenOpen("Category Names", "OK");
brv.hook("uiAction", "categoryNames");
waitAnswered(2);
brv.log("category names " + JSON.stringify(JSON.parse(brv.state()).categoryNames));

// The Add Input quick menu: Colour Bars.
const inputTypes = () => JSON.parse(brv.state()).inputs.map(i => i.type);
const before = inputTypes().length;
brv.hook("uiAction", "addInputMenu");
brv.capturePopup("%DIR%/add_input_menu.png", 500, "Colour Bars");
for (var i = 0; i < 300 && inputTypes().length === before; ++i) brv.sleep(100);
brv.log("inputs added " + inputTypes().slice(before).join(","));

// The news channel window by its id, and an id nobody registered.
brv.openDialog("telegram");
brv.sleep(300);
brv.log("windows " + brv.windows());
brv.openDialog("titleDesigner");

// The Tools menu as every module registered it, with no stored favourites.
brv.log("tools menu " + brv.hook("toolsMenu", ""));

// The Tools menu, then its Customize dialog, cancelled.
// On a loaded machine the menu was once never seen: it is opened again
// when its dialog has not come within 10 s.
answerWhenOpen("Customize Tools Menu", "Cancel", 900);
for (var attempt = 0; attempt < 3 && answered < 3; ++attempt) {
  brv.openToolsMenu();
  brv.capturePopup("%DIR%/tools_menu.png", 500, "Customize");
  for (var i = 0; i < 100 && answered < 3; ++i) brv.sleep(100);
}
waitAnswered(3);

// New Preset, cancelled (the production was changed: first the save
// question, answered with Discard). Both answers are armed at once: the
// second window opens while the first one's caller still holds the script.
answerWhenOpen("Brivane", "Discard");
answerWhenOpen("New Preset", "Cancel");
brv.hook("uiAction", "newPreset");
waitAnswered(5);

// Quitting asks: No keeps it running, Yes ends it.
brv.updateSettings('{"options":{"confirmExit":true}}');
brv.exec("SavePreset", "", "%DIR%/saved.brvp");
answerWhenOpen("Brivane", "No");
brv.requestQuit("");
waitAnswered(6);
brv.log("still running after No");
// The script waits for this answer too: its timers end with it.
answerWhenOpen("Brivane", "Yes");
brv.requestQuit("");
waitAnswered(7);
"done"
