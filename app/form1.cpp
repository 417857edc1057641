#include "app/form1.h"

#include "app/app_icon.h"
#include "app/appearance.h"
#include "app/desktop_folder.h"
#include "app/push_button.h"
#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "platform/pictures.h"
#include "samples/sample_list.h"
#include "shell/application_title.h"
#include "shell/error_trap.h"
#include "shell/settings.h"

#include <QCloseEvent>
#include <QtMath>

namespace tl {

namespace {

constexpr int kTwipsPerInch = 1440;

struct Geometry {
    int left, top, width, height;
};

QPushButton* makeButton(QWidget* parent, const char* caption) {
    return new PushButton(QString::fromLatin1(caption), parent);
}

} // namespace

QString HandlerLocation(const char* handler) {
    // Project, date stamp and window: the same for every handler.
    static const QString kPrefix = QStringLiteral("in Clipcat2021/08/31.Form1.");
    return kPrefix + QLatin1String(handler) + QLatin1Char(' ');
}

Form1::Form1(Platform& platform, QString applicationFolder, QWidget* parent)
    : QWidget(parent), platform_(platform), applicationFolder_(std::move(applicationFolder)),
      mousePointer_(*this), joinTrap_(platform_, HandlerLocation("PushButton2_Click")),
      join_(joinTrap_, applicationFolder_) {
    createControls();
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connectEdit();
    connectJoin();
    connectFill();
}

int Form1::twips(int value) const {
    return qRound(static_cast<double>(value) * logicalDpiX() / kTwipsPerInch);
}

void Form1::createControls() {
    setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));

    ListView1 = new FileListView(this);
    PushButton5 = makeButton(this, "Move Up");
    PushButton6 = makeButton(this, "Move Down");
    PushButton1 = makeButton(this, "Add FLV File(s)");
    PushButton4 = makeButton(this, "Add All FLV Files In Folder");
    PushButton10 = makeButton(this, "Clear List");
    PushButton11 = makeButton(this, "Load Sample/Example Files");
    Frame1 = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
    Text1 = new QLineEdit(Frame1);
    PushButton3 = makeButton(Frame1, "...");
    PushButton2 = makeButton(this, "Start Joining");
    ProgressBar1 = new ProgressBar(this);
    ProgressBar1->setCaption(QStringLiteral("Progress Bar"));

    // The design, in twips; the frame's two controls sit relative to the frame.
    const std::pair<QWidget*, Geometry> layout[] = {
        {ListView1, {120, 120, 6840, 2535}},     {PushButton5, {7080, 120, 840, 1200}},
        {PushButton6, {7080, 1440, 840, 1200}},  {PushButton1, {120, 2750, 3840, 405}},
        {PushButton4, {4080, 2750, 3840, 405}},  {PushButton10, {120, 3260, 3840, 405}},
        {PushButton11, {4080, 3260, 3840, 405}}, {Frame1, {120, 3720, 7800, 810}},
        {Text1, {240, 300, 6630, 345}},          {PushButton3, {6960, 300, 600, 345}},
        {PushButton2, {120, 4650, 7800, 405}},   {ProgressBar1, {120, 5160, 7800, 405}},
    };
    for (const auto& [control, at] : layout)
        control->setGeometry(twips(at.left), twips(at.top), twips(at.width), twips(at.height));
    setFixedSize(twips(8040), twips(5700));

    // The list comes first in the tab order, then the controls as they stand on the window.
    QWidget* const tabOrder[] = {ListView1,    PushButton5,  PushButton6, PushButton1, PushButton4,
                                 PushButton10, PushButton11, Text1,       PushButton3, PushButton2};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    ListView1->setFocus();
}

void Form1::Form_Load() {
    ErrorTrap trap(platform_, HandlerLocation("Form_Load"));
    const QString handCursor = applicationFolder_ + kPathSeparator + QLatin1String("HAND-M.CUR");

    trap.step(102, [&] { ApplyWindowSkin(*this, applicationFolder_); });
    if (trap.test(104, [&] { return PathExists(handCursor); }))
        trap.step(106, [&] { mousePointer_.setIcon(LoadPointerFile(handCursor)); });
    if (trap.test(108, [] { return settings::Read(QStringLiteral("Snapshot"), {}).isEmpty(); }))
        trap.step(108, [&] {
            RecordSampleFiles(applicationFolder_, [this] { platform_.yieldToEventLoop(); });
        });
    trap.step(126, [&] { setWindowTitle(QLatin1String(kProductName)); });
    trap.step(126, [&] { setWindowIcon(AppIcon()); });
    trap.step(126, [] { SetApplicationTitle(); });
    trap.step(128, [&] { ListView1->items().setColumnHeader(QStringLiteral("FLV File(s)")); });
    trap.step(130, [&] { ListView1->setColumnWidth(0, twips(6500)); });
    trap.step(132, [&] {
        // The default is worked out first: without a Desktop folder the whole step fails.
        const QString desktop = DesktopFolder(platform_);
        Text1->setText(settings::Read(QStringLiteral("Text1"), desktop));
    });
}

void Form1::Text1_Change() {
    try {
        settings::Write(QStringLiteral("Text1"), Text1->text());
    } catch (const RuntimeError&) {
        // Typing goes on without a message, as the box has no error report of its own; the
        // value is stored again with the next change, and the store keeps its old content.
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    // A run in progress is stopped first, so that it leaves nothing behind; the window then
    // closes once the run has ended.
    if (JoinRunning()) {
        event->ignore();
        join_.requestStop(true);
        return;
    }
    // Every setting is already stored.
    event->accept();
    platform_.endProcess();
}

} // namespace tl
