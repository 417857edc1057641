// The window's look and feel: the pointer that follows the last surface crossed and
// never replaces the hourglass, the skin file with its button-face colours, and the two
// pointer pictures that ship beside the program.
#include "app/appearance.h"
#include "platform/pictures.h"
#include "shown_form.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

using namespace tl;
using test::ShownForm;

namespace {

// A place on a surface that no child control covers.
struct Spot {
    // Printed when a check at this spot fails.
    const char* name;
    // The widget that gets the mouse move; for the list this is its viewport, not the view.
    QWidget* widget;
    // In the widget's own coordinates.
    QPoint point;
};

// Moves the pointer there without a button, as the user does.
void hover(const Spot& spot) {
    QTest::mouseMove(spot.widget, spot.point);
}

// The palette's window colour, which the skin is checked to replace with the button face.
QColor background(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}

} // namespace

// Each test gets a freshly shown window from init and loses it in cleanup, so pointer state and
// settings never carry over.
class AppearanceTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ShownForm> form_;

    // The eight push buttons that must show the hand; tests pick buttons by index, so the order
    // matters.
    std::vector<Spot> buttons() {
        Form1& form = form_->form();
        std::vector<Spot> spots;
        for (QPushButton* button :
             {form.PushButton1, form.PushButton2, form.PushButton3, form.PushButton4,
              form.PushButton5, form.PushButton6, form.PushButton10, form.PushButton11})
            spots.push_back({"button", button, button->rect().center()});
        return spots;
    }
    Spot windowSurface() { return {"window", &form_->form(), QPoint(2, 2)}; }
    Spot frameSurface() {
        Form1& form = form_->form();
        return {"frame", form.Frame1, QPoint(form.twips(100), form.twips(720))};
    }
    Spot list() {
        FileListView* list = form_->form().ListView1;
        // Mouse events of a list view arrive at its viewport, so the spot targets the viewport's
        // centre.
        return {"list", list->viewport(), list->viewport()->rect().center()};
    }
    Spot text1() { return {"Text1", form_->form().Text1, QPoint(5, 5)}; }
    Spot progressBar() { return {"progress bar", form_->form().ProgressBar1, QPoint(5, 5)}; }

private slots:
    void init() {
        // A new ShownForm clears the settings store and waits for activation; a window that never
        // becomes active fails the test here.
        form_ = std::make_unique<ShownForm>();
        QVERIFY(form_->shown());
    }
    void cleanup() { form_.reset(); }

    // Text1 and the progress bar set no pointer of their own, so they keep what the surface
    // crossed before them left: the hand after a button.
    void pointerFollowsTheLastSurfaceCrossed() {
        MousePointer& pointer = form_->form().mousePointer();
        const std::vector<Spot> eight = buttons();
        struct Step {
            Spot spot;
            int expected;
        };
        // Each step hovers one spot and expects the pointer that spot leaves; reordering the steps
        // changes the expectations.
        const Step steps[] = {
            {windowSurface(), MousePointer::kDefault},
            {eight[0], MousePointer::kCustom},
            {text1(), MousePointer::kCustom}, // no rule of its own: the hand stays
            {frameSurface(), MousePointer::kDefault},
            {eight[2], MousePointer::kCustom}, // "..." inside the frame
            {list(), MousePointer::kDefault},
            {eight[7], MousePointer::kCustom},
            {progressBar(), MousePointer::kCustom},
            {windowSurface(), MousePointer::kDefault},
        };
        for (const Step& step : steps) {
            hover(step.spot);
            QVERIFY2(pointer.value() == step.expected, step.spot.name);
        }
        // Starting each from the window surface, which resets to the default, shows that every
        // button sets the hand itself rather than keeping it from the button before.
        for (const Spot& button : eight) {
            hover(windowSurface());
            hover(button);
            QVERIFY2(pointer.value() == MousePointer::kCustom,
                     qPrintable(static_cast<QPushButton*>(button.widget)->text()));
        }
    }

    void handPointerIsTheShippedCursor() {
        Form1& form = form_->form();
        hover(buttons()[3]);
        // The pointer is read from the window as a whole, not from the hovered button.
        QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
        const QCursor hand = LoadPointerFile(ShownForm::ShippedFile("HAND-M.CUR"));
        // Hot spot and pixels are compared with the shipped file as LoadPointerFile loads it, so a
        // change to the file or its loading shows here.
        QCOMPARE(form.cursor().hotSpot(), hand.hotSpot());
        QCOMPARE(form.cursor().pixmap().toImage(), hand.pixmap().toImage());
        hover(windowSurface());
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }

    void hourglassIsNeverReplaced() {
        Form1& form = form_->form();
        // Set before any hover; every spot, buttons included, must then leave both the value and
        // the visible wait cursor alone.
        form.mousePointer().set(MousePointer::kHourglass);
        std::vector<Spot> everywhere = buttons();
        for (const Spot& spot : {windowSurface(), frameSurface(), list(), text1()})
            everywhere.push_back(spot);
        for (const Spot& spot : everywhere) {
            hover(spot);
            QVERIFY2(form.mousePointer().value() == MousePointer::kHourglass, spot.name);
        }
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    }

    // A drag in the list moves the pointer over the list, too.
    void draggingInTheListResetsThePointer() {
        Form1& form = form_->form();
        form.ListView1->items().add(QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
        // Starting over a button puts the hand up first, so the check below shows that the drag
        // reset it.
        hover(buttons()[0]);
        QWidget* viewport = form.ListView1->viewport();
        // Model row 0 is the list's row 1.
        const QPoint row1 =
            form.ListView1->visualRect(form.ListView1->items().index(0, 0)).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, row1);
        QTest::mouseMove(viewport, row1 + QPoint(3, 0));
        QCOMPARE(form.mousePointer().value(), MousePointer::kDefault);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, row1);
    }

    // --- The skin ---

    void skinFileGivesTheButtonFaceAndTheLook() {
        // A scheme whose button face differs from the window colour shows whose colour
        // the window takes.
        QPalette scheme = QApplication::palette();
        // Put back however the test ends, so a failure here cannot colour the tests after it.
        const auto restore =
            qScopeGuard([original = scheme] { QApplication::setPalette(original); });
        scheme.setColor(QPalette::Button, QColor(0x20, 0x80, 0x40));
        QApplication::setPalette(scheme);
        // Read back after setting, so the checks compare with the colour the application actually
        // holds.
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);

        test::ScriptedPlatform platform;
        QTemporaryDir folder;
        // The skin is looked up as o.cjs inside folder x of the application folder; the
        // data-driven test below covers the other places.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("x")));
        const QByteArray sheet = "QPushButton { border: 2px solid #123456; }";
        QFile file(folder.filePath(QStringLiteral("x/o.cjs")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sheet);
        file.close();

        Form1 form(platform, folder.path());
        // Collects the child controls that fill their own background; the form itself is not among
        // its children.
        const auto paintedControls = [&] {
            QSet<QWidget*> painted;
            for (QWidget* control : form.findChildren<QWidget*>())
                if (control->autoFillBackground())
                    painted.insert(control);
            return painted;
        };
        const QSet<QWidget*> paintedBefore = paintedControls();
        ApplyWindowSkin(form, folder.path());
        // Window and frame both take the button face, not the window colour.
        QCOMPARE(background(&form), buttonFace);
        QCOMPARE(background(form.Frame1), buttonFace);
        // The frame is the one control of its kinds here; the others keep their own.
        QCOMPARE(paintedControls(), paintedBefore + QSet<QWidget*>{form.Frame1});
        // The sheet is applied as the file's text, unchanged.
        QCOMPARE(form.styleSheet(), QString::fromUtf8(sheet));
    }

    void withoutTheSkinFileNothingChanges_data() {
        QTest::addColumn<QString>("made");
        // Each row names a file to create, relative to the application folder; an empty row
        // creates nothing.
        QTest::newRow("no folder x") << QString();
        QTest::newRow("x without o.cjs") << QStringLiteral("x/other.cjs");
        // Creating a file inside x/o.cjs makes o.cjs a folder.
        QTest::newRow("o.cjs is a folder") << QStringLiteral("x/o.cjs/inner");
        QTest::newRow("o.cjs beside the program, not in x") << QStringLiteral("o.cjs");
    }
    void withoutTheSkinFileNothingChanges() {
        QFETCH(QString, made);
        QTemporaryDir folder;
        if (!made.isEmpty()) {
            // Parent folders first, then an empty file.
            QVERIFY(QDir(folder.path()).mkpath(QFileInfo(folder.filePath(made)).path()));
            QFile file(folder.filePath(made));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        test::ScriptedPlatform platform;
        Form1 form(platform, folder.path());
        const QColor windowBefore = background(&form);
        const QColor frameBefore = background(form.Frame1);
        ApplyWindowSkin(form, folder.path());
        QCOMPARE(background(&form), windowBefore);
        QCOMPARE(background(form.Frame1), frameBefore);
        // Neither the window nor the frame starts filling its background.
        QVERIFY(!form.autoFillBackground());
        QVERIFY(!form.Frame1->autoFillBackground());
        QCOMPARE(form.styleSheet(), QString());
    }

    void shippedSkinIsAValidStyleSheet() {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("x")));
        // Copies the skin from the source tree, so the file that ships is checked rather than a
        // test sheet.
        QVERIFY(QFile::copy(QStringLiteral(TESSELLINK_SOURCE_DIR "/app/skin/o.cjs"),
                            folder.filePath(QStringLiteral("x/o.cjs"))));
        test::ScriptedPlatform platform;
        Form1 form(platform, folder.path());
        // Qt reports a sheet it cannot parse only as a warning, when it first styles a
        // control; painting the window styles them all.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("parse"), QRegularExpression::CaseInsensitiveOption));
        ApplyWindowSkin(form, folder.path());
        QVERIFY(!form.styleSheet().isEmpty());
        QVERIFY(!form.grab().isNull());
    }

    // --- The pointer pictures ---

    void handCursorPointsWithItsFingertip() {
        // Both pointer tests load the files the build places beside the program.
        const QCursor hand = LoadPointerFile(ShownForm::ShippedFile("HAND-M.CUR"));
        const QImage image = hand.pixmap().toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        // Hot spot (13, 5) lies on a black pixel with a transparent one directly above it, so it
        // marks the top of the fingertip.
        QCOMPARE(hand.hotSpot(), QPoint(13, 5));
        QCOMPARE(image.pixelColor(hand.hotSpot()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(hand.hotSpot() - QPoint(0, 1)).alpha(), 0);
        // A transparent corner shows that the picture has a mask and is not a filled square.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void dragIconLoadsAndPointsWithItsCentre() {
        const QCursor drag = LoadPointerFile(ShownForm::ShippedFile("drag.ico"));
        const QImage image = drag.pixmap().toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        // (16, 16) is the centre of a 32 by 32 picture.
        QCOMPARE(drag.hotSpot(), QPoint(16, 16));
        QCOMPARE(image.pixelColor(15, 15), QColor(Qt::white)); // inside the arrow
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
};

// Creates the application object and runs every private slot as a test, with init before and
// cleanup after each.
QTEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"
