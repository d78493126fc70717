// The test scripting object: the global "brv" of a test script. Every
// operation is an invokable method whose name is the name scripts call;
// trailing default arguments make shorter forms of the same operation.
//
// Operations that belong to a subsystem (sources, compositor, audio,
// outputs, windows that modules register) ask the subsystem through
// `TestOperations` (state/test_hooks.h) and give the neutral answer of the
// operation while no subsystem has registered it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <vector>

class QJSEngine;

namespace brv {
class Engine;
}

namespace brv {

class TestApi : public QObject {
  Q_OBJECT

 public:
  // Runs the script's calls on `engine` and reads its figures.
  explicit TestApi(Engine& engine, QObject* parent = nullptr);
  ~TestApi() override;

  // Makes a scripting object on `engine` the global "brv" of `script`. Each of its calls
  // is one step of the script: the deletes that the step left for later (a
  // window closed with delete-on-close) run before the script goes on, as
  // they run between two real clicks.
  static TestApi* install(Engine& engine, QJSEngine& script);
  // Runs the deferred deletes posted by the step that just ended.
  Q_INVOKABLE void endStep();

  // ---- functions, state, hooks and files ----
  Q_INVOKABLE QString exec(const QString& fn, const QString& input = QString(),
                           const QString& value = QString());
  Q_INVOKABLE QString execJson(const QString& fn, const QString& paramsJson);
  Q_INVOKABLE QString state();
  Q_INVOKABLE QString functions();
  // The keys of the registered HTTP routes, as a JSON array.
  Q_INVOKABLE QString routes();
  Q_INVOKABLE QString route(const QString& segment, const QString& path = QString());
  Q_INVOKABLE QString hook(const QString& name, const QString& arg = QString());
  Q_INVOKABLE QString scriptOutput();
  Q_INVOKABLE void scriptClearOutput();
  Q_INVOKABLE QString scriptsRunning();
  Q_INVOKABLE QString vbToJs(const QString& code);
  Q_INVOKABLE QString readFile(const QString& path);
  Q_INVOKABLE bool fileExists(const QString& path);
  Q_INVOKABLE void log(const QString& s);

  // ---- deferred actions and modal dialogs ----
  Q_INVOKABLE void later(int ms, const QString& code);
  Q_INVOKABLE void keyLater(const QString& title, const QString& keyName, const QString& modifiers,
                            int ms);
  Q_INVOKABLE void textsLater(const QString& title, int ms);
  Q_INVOKABLE void clickLater(const QString& title, const QString& text, int ms);
  Q_INVOKABLE void openDialogAsync(const QString& name);
  Q_INVOKABLE void captureModal(const QString& png, int delayMs);
  Q_INVOKABLE void captureModalTab(const QString& png, int delayMs, const QString& tab);
  Q_INVOKABLE void captureModalAfterClick(const QString& png, int delayMs, const QString& button,
                                          int waitMs);
  Q_INVOKABLE bool clickButton(const QString& title, const QString& button);
  Q_INVOKABLE void capturePopup(const QString& png, int delayMs, const QString& action = QString());
  Q_INVOKABLE void answerModal(const QString& button, int delayMs);
  Q_INVOKABLE void requestQuit(const QString& how);

  // ---- input driving ----
  Q_INVOKABLE QString mouse(const QString& title, int x, int y, const QString& action,
                            const QString& modifiers = QString());
  Q_INVOKABLE QString drag(const QString& title, int x0, int y0, int x1, int y1, int steps = 8);
  Q_INVOKABLE QString wheel(const QString& title, int x, int y, int delta,
                            const QString& modifiers = QString(), bool sideways = false);
  Q_INVOKABLE bool click(const QString& title, const QString& text);
  Q_INVOKABLE bool clickTip(const QString& title, const QString& tip);
  Q_INVOKABLE QString tipButtons(const QString& title, const QString& tip);
  Q_INVOKABLE QString windowParent(const QString& title);
  Q_INVOKABLE bool key(const QString& title, const QString& keyName,
                       const QString& modifiers = QString());
  // Types into the first line edit whose text (or object name) is `current`,
  // any line edit when it is empty; then "return" or a focus move. Without
  // such a line edit, the first text box that matches takes the text.
  Q_INVOKABLE bool typeInto(const QString& title, const QString& current, const QString& text,
                            const QString& andThen = QStringLiteral("return"));
  Q_INVOKABLE bool pickCombo(const QString& title, int n, int item);
  Q_INVOKABLE bool popupCombo(const QString& title, int n, const QString& png);
  Q_INVOKABLE bool setFocusTo(const QString& title, const QString& name, int n = 0);
  Q_INVOKABLE QString focusClass(const QString& title);

  // ---- application control ----
  Q_INVOKABLE int openFiles(const QString& pathsJoined);
  Q_INVOKABLE QString statusText();
  Q_INVOKABLE QString updateAvailable();
  Q_INVOKABLE void checkUpdate();
  Q_INVOKABLE void openUpdate();
  Q_INVOKABLE void openToolsMenu();
  Q_INVOKABLE void captureUrls();
  Q_INVOKABLE void urlOpened(const QUrl& u);
  Q_INVOKABLE QString openedUrls();
  Q_INVOKABLE QString resizeMain(int w, int h);
  Q_INVOKABLE void minimizeMain(bool on);
  Q_INVOKABLE bool grabScreen(int x, int y, int w, int h, const QString& png);
  Q_INVOKABLE bool holdCloseButton(const QString& title, int ms);

  // ---- sources, audio and pictures ----
  Q_INVOKABLE QString sourceStats(const QString& key);
  Q_INVOKABLE double rendererDropped(const QString& key);
  Q_INVOKABLE QString rendererDroppedParts(const QString& key);
  Q_INVOKABLE double frameQueueSavable(const QString& key);
  Q_INVOKABLE double fps();
  // The frame loop's CPU figures: {"process": %, "system": %}.
  Q_INVOKABLE QString cpuStats();
  Q_INVOKABLE QString cameras();
  Q_INVOKABLE int pickCamera(const QString& devices, const QString& id, const QString& label,
                             const QString& taken);
  Q_INVOKABLE QString syphonServers();
  Q_INVOKABLE QString syphonOutputs();
  Q_INVOKABLE QString omtSources();
  Q_INVOKABLE QString channelMeters(const QString& key, int count = 0);
  Q_INVOKABLE QString postMeters(const QString& key);
  Q_INVOKABLE QString meters();
  Q_INVOKABLE bool saveOutput(const QString& png);
  Q_INVOKABLE bool savePreview(const QString& png);
  Q_INVOKABLE QString outputPixels(const QString& points);
  Q_INVOKABLE void watchView(const QString& source, bool on);
  Q_INVOKABLE bool saveView(const QString& source, const QString& png);
  Q_INVOKABLE QString viewPixels(const QString& source, const QString& points,
                                 const QString& png = QString());
  Q_INVOKABLE QString addInput(const QString& type,
                               const QString& sourceJson = QStringLiteral("{}"));
  Q_INVOKABLE QString renderPptx(const QString& file, const QString& dir);
  Q_INVOKABLE QString mediaJob(const QString& kind, const QString& src, const QString& dst);
  Q_INVOKABLE QString replayExportLast(int mode, const QString& path);

  // ---- frame timing ----
  Q_INVOKABLE void frameGapsStart();
  Q_INVOKABLE QString frameGaps();
  Q_INVOKABLE QString frameGapsList(double minMs);
  Q_INVOKABLE void renderGapsStart();
  Q_INVOKABLE QString renderGaps();
  Q_INVOKABLE QString renderGapsList(double minMs);
  Q_INVOKABLE double renderClock();
  Q_INVOKABLE QString renderLog(double seconds);
  Q_INVOKABLE QString captureNowStats(int frames, int w = 1920, int h = 1080);
  Q_INVOKABLE void stallRender(int ms);
  Q_INVOKABLE void blockGui(int ms);
  Q_INVOKABLE void sleep(int ms);

  // ---- settings and state ----
  Q_INVOKABLE void updateState(const QString& js);
  Q_INVOKABLE void updateSettings(const QString& js);
  Q_INVOKABLE void patchInput(const QString& key, const QString& js);
  Q_INVOKABLE QString outputsState();
  Q_INVOKABLE QString settings();
  Q_INVOKABLE QString alert();
  Q_INVOKABLE QString dialogs();

  // ---- opening windows ----
  Q_INVOKABLE void openDialog(const QString& name);
  Q_INVOKABLE void openSettings(const QString& tab);
  Q_INVOKABLE void openAudioSettings(const QString& target);
  Q_INVOKABLE void openInputSettings(const QString& key, const QString& tab = QString());
  Q_INVOKABLE void openInputSelect(const QString& type = QString());
  Q_INVOKABLE void openInputSelectModeless(const QString& type);
  Q_INVOKABLE void changeInputModeless(const QString& key);
  Q_INVOKABLE bool snapshotInputSelect(const QString& type, const QString& png);
  Q_INVOKABLE QString colourMatch(const QString& key, const QString& cmd);
  Q_INVOKABLE bool selectTab(const QString& title, const QString& tab);
  Q_INVOKABLE bool activate(const QString& title);
  Q_INVOKABLE void closeWindows();

  // ---- reading windows and widgets ----
  Q_INVOKABLE QString windows();
  Q_INVOKABLE QString activeWindow();
  Q_INVOKABLE bool snapshotWindow(const QString& title, const QString& png);
  Q_INVOKABLE QString widgetTexts(const QString& title);
  Q_INVOKABLE QString dumpWidgets(const QString& title, int maxDepth = 6);
  Q_INVOKABLE QString widgetRects(const QString& title, const QString& className);
  Q_INVOKABLE QString widgetRect(const QString& title, const QString& className);
  // JSON: where the window draws each visible text ("texts": kind, text,
  // enabled, rect in window pixels) and, for a tabbed window, "tabs", the
  // current "tab" and the "page" area's rect.
  Q_INVOKABLE QString textAreas(const QString& title);
  Q_INVOKABLE QString widgetProperty(const QString& title, const QString& name,
                                     const QString& prop);
  Q_INVOKABLE QString listItems(const QString& title);
  Q_INVOKABLE QString tableRows(const QString& title);
  Q_INVOKABLE bool clickTableRow(const QString& title, int row,
                                 const QString& modifiers = QString());
  Q_INVOKABLE QString tooltipAt(const QString& title, int x, int y, const QString& png);
  Q_INVOKABLE QString inputMenu(const QString& key, const QString& path);
  Q_INVOKABLE QString clipboard();
  Q_INVOKABLE void setClipboard(const QString& text);

  // Frame times of the GUI frame-time recording, in ms.
  std::vector<double> frameTimes;

 private:
  Engine& engine_;
  // The registered subsystem operation `name` with `args`, else `neutral`.
  // A subsystem's exception reaches the script as an error.
  QVariant subsystem(const char* name, const QVariantList& args, const QVariant& neutral);
  // Raises a script error with this message (after the call returns).
  void scriptError(const QString& message);
  QJSEngine* scriptEngine() const;

  bool mouseDown_ = false;
  QStringList openedUrls_;
  bool capturingUrls_ = false;
};

}  // namespace brv
