// The main window in-process: its layout, the setup file and the logos, focus
// and scrolling, the keys in both modes, the menu, and the display stage.

#include "app/layout.h"
#include "app/mainunit.h"
#include "app/scrollplan.h"
#include "app/setupfile.h"
#include "controls/dtmisc.h"
#include "resources/bitmaps.h"
#include "sectors/backends.h"
#include "sectors/cp1252.h"
#include "sectors/source.h"
#include "tests/support/tempcwd.h"
#include "toolkit/bevelline.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/label3d.h"
#include "toolkit/plainpanel.h"
#include "toolkit/readonlyedit.h"
#include "toolkit/scrollbox.h"
#include "toolkit/style.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <fstream>
#include <optional>

using namespace vandrelle;

Q_DECLARE_METATYPE(vandrelle::Field)

namespace {

// What the error box was asked to show.
struct ErrorBoxCall {
    QString title;
    QString text;
};
std::vector<ErrorBoxCall> errorBoxCalls;
void captureErrorBox(const QString& title, const QString& text) {
    errorBoxCalls.push_back({title, text});
}

// A record of two sectors: put these bytes at this offset.
struct Record {
    SectorBuffer s62{};
    SectorBuffer s63{};
    Record& at62(std::size_t offset, std::string_view bytes) {
        std::copy(bytes.begin(), bytes.end(), s62.begin() + offset);
        return *this;
    }
    Record& at63(std::size_t offset, std::string_view bytes) {
        std::copy(bytes.begin(), bytes.end(), s63.begin() + offset);
        return *this;
    }
};

// A temporary directory as the current directory, with a sysconf.dat (or
// something else of that name) and a record to read.
class Scene {
public:
    void setupFile(const std::string& bytes) const { dir_.write(kSetupFileName, bytes); }

    // The record as a two-sector dump, read through the dump backend.
    std::unique_ptr<DiskBackend> dump(const Record& record) const {
        const std::string path = dir_.filePath(QStringLiteral("record.bin")).toStdString();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(record.s62.data()),
                  std::streamsize(record.s62.size()));
        out.write(reinterpret_cast<const char*>(record.s63.data()),
                  std::streamsize(record.s63.size()));
        out.close();
        std::string error;
        auto disk = openSource(path, error);
        if (!disk)
            qFatal("cannot open the record: %s", error.c_str());
        return disk;
    }

private:
    InTempDir dir_;
};

std::unique_ptr<TForm1> makeForm(std::unique_ptr<DiskBackend> disk = nullptr) {
    resetMainunit();
    if (!disk)
        disk = noDisk();
    return std::make_unique<TForm1>(std::move(disk));
}

void showAndActivate(TForm1& form) {
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

QRect geometryOf(const TForm1& form, const char* name) {
    auto* w = form.findChild<QWidget*>(QLatin1String(name));
    return w != nullptr ? w->geometry() : QRect();
}

// Where the view must stand once the focus moves to an edit box: just enough
// to show its inner area, inside its one-pixel border.
int positionShowing(Field field, int from) {
    const int top = layout::virtualTop(field) + 1;
    const int bottom = layout::virtualTop(field) + layout::kEditHeight - 2;
    if (top < from)
        return top;
    if (bottom > from + kScrollView - 1)
        return bottom - kScrollView + 1;
    return from;
}

void press(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
    QTest::keyClick(target, key, modifiers);
}

} // namespace

class TestAppWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowFrame();
    void geometry_data();
    void geometry();
    void editBoxesOnTheVirtualPlane_data();
    void editBoxesOnTheVirtualPlane();
    void controlSettings();
    void menu();

    void startsAtLModelAndPosition17();
    void tabVisitsEveryBoxAndWraps();
    void focusBackScrollsNothing();

    void keys_data();
    void keys();
    void keysStillReachTheEditBox();
    void menuBarKeysDoNotScroll();
    void smoothStepsArePaintedOneByOne();
    void scrollingMenuItemTogglesMode();

    void setupFile_data();
    void setupFile();
    void directoryGivesErrorBox();
    void fifoDoesNotHang();

    void displayStage();
    void failedReadStillFillsEveryBox();
    void editBoxesAreReadOnly();

    void aboutShowsTheSameBoxEachTime();
    void exitCloses();

private:
    std::optional<Scene> scene_;
};

void TestAppWindow::init() {
    errorBoxCalls.clear();
    TForm1::errorBox = &captureErrorBox;
    scene_.emplace();
}

void TestAppWindow::cleanup() {
    scene_.reset();
    QCOMPARE(errorBoxCalls.size(), std::size_t{0});
}

void TestAppWindow::windowFrame() {
    auto form = makeForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("Vandrelle"));
    QCOMPARE(form->client()->size(), QSize(632, 434));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    showAndActivate(*form);
    // The menu bar lies above the client area, which keeps its size.
    QCOMPARE(form->client()->size(), QSize(632, 434));
    QVERIFY(form->client()->y() >= form->MainMenu1->geometry().bottom() + 1);
    // All of it shows: nothing of the client area is cut off at the bottom.
    QCOMPARE(form->client()->geometry().bottom(), form->height() - 1);
    const QRect screen = form->screen()->availableGeometry();
    QVERIFY(qAbs(form->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form->frameGeometry().center().y() - screen.center().y()) <= 1);
}

void TestAppWindow::geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    auto row = [](const char* name, QRect r) {
        QTest::newRow(name) << QString(name) << r;
    };
    row("TiledBitmap1", {0, 0, 632, 434});
    row("RzPanel3", {146, 11, 341, 60});
    row("TiledBitmap2", {5, 5, 331, 50});
    row("RzLabel2", {9, 7, 320, 45});
    row("Panel1", {4, 11, 133, 60});
    row("Panel2", {496, 11, 133, 60});
    row("Image1", {4, 4, 124, 51});
    row("Image2", {4, 4, 124, 51});
    row("Panel3", {4, 80, 625, 346});
    row("ScrollBox1", {4, 4, 616, 337});
    row("RzPanel1", {8, 8, 289, 161});
    row("RzPanel2", {304, 8, 289, 161});
    row("RzPanel12", {304, 320, 289, 113});
    row("RzPanel11", {8, 536, 289, 241});
    row("RzPanel9", {304, 712, 289, 65});
    row("RzPanel4", {4, 80, 282, 5});
    row("Bevel1", {104, 4, 8, 153});
    row("Bevel2", {103, 4, 9, 105});
    row("Bevel15", {104, 4, 9, 233});
    row("LModel", {112, 8, 161, 21});
    row("LHD2", {112, 56, 161, 21});
    row("LHDType", {112, 88, 161, 21});
    row("LZip2", {112, 32, 161, 21});
}

void TestAppWindow::geometry() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    auto form = makeForm();
    QCOMPARE(geometryOf(*form, name.toLatin1().constData()), rect);
}

void TestAppWindow::editBoxesOnTheVirtualPlane_data() {
    QTest::addColumn<Field>("field");
    for (const auto& panel : layout::kGroupPanels)
        for (const auto& row : panel.rows)
            QTest::newRow(fieldName(row.edit).data()) << row.edit;
}

void TestAppWindow::editBoxesOnTheVirtualPlane() {
    QFETCH(Field, field);
    auto form = makeForm();
    ReadOnlyEdit* edit = form->editFor(field);
    QVERIFY(edit != nullptr);
    QCOMPARE(edit->objectName(), QString::fromLatin1(fieldName(field).data()));
    const QPoint at = edit->mapTo(form->ScrollBox1->content(), QPoint(0, 0));
    QCOMPARE(at.y(), layout::virtualTop(field));
    QVERIFY(at.x() == layout::kLeftColumn + layout::kEditX ||
            at.x() == layout::kRightColumn + layout::kEditX);
    QCOMPARE(edit->size(), QSize(161, 21));
}

void TestAppWindow::controlSettings() {
    auto form = makeForm();
    QCOMPARE(form->ScrollBox1->verticalRange(), 785);
    QCOMPARE(form->ScrollBox1->viewHeight(), 335);
    QCOMPARE(form->RzLabel2->text(), QStringLiteral("Vandrelle"));
    QCOMPARE(form->RzLabel2->font().pixelSize(), 37);
    QVERIFY(form->RzLabel2->font().bold() && form->RzLabel2->font().italic());
    QCOMPARE(form->RzLabel2->textColor(), QColor(128, 128, 0));
    QCOMPARE(form->RzPanel3->bevelOuter(), Bevel::Lowered);
    QCOMPARE(form->RzPanel3->bevelInner(), Bevel::Raised);
    QCOMPARE(form->RzPanel3->borderWidth(), 3);
    QCOMPARE(form->RzPanel16->bevelOuter(), Bevel::Raised);
    QCOMPARE(form->RzPanel16->bevelInner(), Bevel::Lowered);
    QCOMPARE(form->RzPanel16->borderWidth(), 3);
    QCOMPARE(form->RzPanel4->bevelSides(), SideTop | SideBottom);
    QCOMPARE(form->RzPanel4->parentWidget(), form->RzPanel11);
    QCOMPARE(form->Panel3->color(), QColor(0, 0, 128));
    QVERIFY(!form->TiledBitmap3->Bitmap().isNull());
    QCOMPARE(form->TiledBitmap3->geometry().height(), 785);

    QCOMPARE(form->LCPU->font().pixelSize(), 11);
    QVERIFY(form->LCPU->font().bold());
    QCOMPARE(form->LCPU->palette().color(QPalette::Text), QColor(0, 0, 128));
    QCOMPARE(form->Label21->text(), QStringLiteral("CPU"));
    QCOMPARE(form->Label21->font().pixelSize(), 13);
    QCOMPARE(form->Label21->parentWidget(), form->RzPanel2);
    // Level with the edit box, one pixel lower for the hard drive's geometry.
    QCOMPARE(form->Label21->y(), form->LCPU->y());
    QCOMPARE(form->Label28->text(), QStringLiteral("Cyl"));
    QCOMPARE(form->Label28->y(), form->LCyl->y() + 1);
    QCOMPARE(form->Label1->y(), form->LFloppy1->y() + 1);
    QCOMPARE(form->Label46->y(), form->LFloppy2->y());
    QCOMPARE(form->Label21->x(), 8);
}

void TestAppWindow::menu() {
    auto form = makeForm();
    QCOMPARE(form->Options1->title(), QStringLiteral("&Options"));
    const QList<QAction*> items = form->Options1->actions();
    QCOMPARE(items.size(), 5);
    QCOMPARE(items[0], form->Scrolling1);
    QCOMPARE(items[0]->text(), QStringLiteral("&Smooth Scrolling"));
    QVERIFY(items[0]->isCheckable());
    QVERIFY(items[1]->isSeparator());
    QCOMPARE(items[2]->text(), QStringLiteral("&About..."));
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(items[4]->text(), QStringLiteral("E&xit"));
    for (QAction* item : items)
        QVERIFY(item->shortcut().isEmpty());
}

void TestAppWindow::startsAtLModelAndPosition17() {
    auto form = makeForm();
    QCOMPARE(form->ScrollBox1->position(), 450);
    showAndActivate(*form);
    QCOMPARE(QApplication::focusWidget(), form->LModel);
    QCOMPARE(form->ScrollBox1->position(), 17);
}

void TestAppWindow::tabVisitsEveryBoxAndWraps() {
    auto form = makeForm();
    showAndActivate(*form);
    const auto order = layout::tabOrder();
    int expected = 17;
    for (std::size_t i = 1; i <= order.size(); ++i) {
        const Field next = order[i % order.size()];
        press(*form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->editFor(next));
        expected = positionShowing(next, expected);
        QCOMPARE(form->ScrollBox1->position(), expected);
    }
    // A few of those steps as numbers: LTVCard brings the view down to 133, LZip2
    // to 429, and the wrap back to LModel up to 17.
    QCOMPARE(positionShowing(Field::LTVCard, 17), 133);
    QCOMPARE(positionShowing(Field::LZip2, 420), 429);
    QCOMPARE(expected, 17);

    press(*form, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form->LZip2);
    QCOMPARE(form->ScrollBox1->position(), 429);
}

void TestAppWindow::focusBackScrollsNothing() {
    auto form = makeForm();
    showAndActivate(*form);
    press(*form, Qt::Key_End); // jump or smooth, it ends at 450 (the setup file is missing)
    QCOMPARE(form->ScrollBox1->position(), 450);
    QCOMPARE(QApplication::focusWidget(), form->LModel);

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    showAndActivate(*form);
    QCOMPARE(QApplication::focusWidget(), form->LModel);
    QCOMPARE(form->ScrollBox1->position(), 450);

    // A click on another box brings it into view.
    QTest::mouseClick(form->LCPU, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form->LCPU);
    QCOMPARE(form->ScrollBox1->position(), 17);
}

void TestAppWindow::keys_data() {
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QList<int>>("positions");
    const int none = Qt::NoModifier;
    QTest::newRow("smooth Home from 17")
        << true << 17 << int(Qt::Key_Home) << none << QList<int>{16, 14, 11, 7, 2, 0};
    QTest::newRow("smooth Down from 449")
        << true << 449 << int(Qt::Key_Down) << none << QList<int>{450};
    QTest::newRow("smooth Up from 20")
        << true << 20 << int(Qt::Key_Up) << none << QList<int>{18, 16, 14, 12, 10, 8, 6, 4};
    QTest::newRow("jump Page Down from 17")
        << false << 17 << int(Qt::Key_PageDown) << none << QList<int>{329};
    QTest::newRow("jump Page Down from 329")
        << false << 329 << int(Qt::Key_PageDown) << none << QList<int>{450};
    QTest::newRow("jump Shift+Page Down")
        << false << 17 << int(Qt::Key_PageDown) << int(Qt::ShiftModifier) << QList<int>{329};
    QTest::newRow("jump Ctrl+End")
        << false << 17 << int(Qt::Key_End) << int(Qt::ControlModifier) << QList<int>{450};
    QTest::newRow("jump Home") << false << 300 << int(Qt::Key_Home) << none << QList<int>{0};
    QTest::newRow("jump Up at 0") << false << 0 << int(Qt::Key_Up) << none << QList<int>{};
    QTest::newRow("Left scrolls nothing")
        << false << 100 << int(Qt::Key_Left) << none << QList<int>{};
    QTest::newRow("letter scrolls nothing")
        << true << 100 << int(Qt::Key_A) << none << QList<int>{};
}

void TestAppWindow::keys() {
    QFETCH(bool, smooth);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QList<int>, positions);
    auto form = makeForm();
    showAndActivate(*form);
    mainunit().smoothScrolling = smooth;
    form->ScrollBox1->setPosition(from);
    QSignalSpy moves(form->ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged);
    press(*form, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QList<int> seen;
    for (const auto& args : moves)
        seen.push_back(args.at(0).toInt());
    QCOMPARE(seen, positions);
    // The key moves the view, never the focus.
    QCOMPARE(QApplication::focusWidget(), form->LModel);
    if (smooth && !positions.isEmpty())
        QVERIFY(mainunit().stepCounter > 1);
}

void TestAppWindow::keysStillReachTheEditBox() {
    Record record;
    record.at62(0, "Tower");
    auto form = makeForm(scene_->dump(record));
    showAndActivate(*form);
    mainunit().smoothScrolling = false;
    form->LModel->setCursorPosition(0);
    press(*form, Qt::Key_End);
    QCOMPARE(form->ScrollBox1->position(), 450);
    QCOMPARE(form->LModel->cursorPosition(), 5);
    press(*form, Qt::Key_Home);
    QCOMPARE(form->ScrollBox1->position(), 0);
    QCOMPARE(form->LModel->cursorPosition(), 0);
}

void TestAppWindow::menuBarKeysDoNotScroll() {
    auto form = makeForm();
    showAndActivate(*form);
    mainunit().smoothScrolling = false;
    // Alt alone hands the keyboard to the menu bar; from then on the keys work
    // the menu and leave the view where it is.
    QTest::keyClick(form->LModel, Qt::Key_Alt);
    QCOMPARE(QApplication::focusWidget(), form->MainMenu1);
    QTest::keyClick(form->MainMenu1, Qt::Key_End);
    QTest::keyClick(form->MainMenu1, Qt::Key_Down);
    QCOMPARE(form->ScrollBox1->position(), 17);
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup != nullptr);
    popup->close();
}

void TestAppWindow::smoothStepsArePaintedOneByOne() {
    // Where the view stood each time the texture beneath the panels was painted.
    struct PaintLog : QObject {
        ScrollBox* box = nullptr;
        QList<int> positions;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                positions.push_back(box->position());
            return false;
        }
    } log;
    auto form = makeForm();
    showAndActivate(*form);
    mainunit().smoothScrolling = true;
    QCoreApplication::processEvents();
    log.box = form->ScrollBox1;
    form->TiledBitmap3->installEventFilter(&log);
    press(*form, Qt::Key_Down);
    form->TiledBitmap3->removeEventFilter(&log);
    // Every step shows before the next one is taken: the panels glide.
    QCOMPARE(log.positions, (QList<int>{19, 21, 23, 25, 27, 29, 31, 33}));
}

void TestAppWindow::scrollingMenuItemTogglesMode() {
    scene_->setupFile("SCROLL\r\n");
    auto form = makeForm();
    showAndActivate(*form);
    QVERIFY(form->Scrolling1->isChecked());
    QVERIFY(mainunit().smoothScrolling);

    form->Scrolling1->trigger();
    QVERIFY(!form->Scrolling1->isChecked());
    QVERIFY(!mainunit().smoothScrolling);
    QSignalSpy moves(form->ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged);
    press(*form, Qt::Key_Home);
    QCOMPARE(moves.size(), 1);

    form->Scrolling1Click(form->Scrolling1);
    QVERIFY(form->Scrolling1->isChecked());
    QVERIFY(mainunit().smoothScrolling);
    moves.clear();
    press(*form, Qt::Key_Down);
    QCOMPARE(moves.size(), 8);
}

void TestAppWindow::setupFile_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty with `missing` for no file at all
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("framesShown");
    QTest::addColumn<QString>("logo"); // bitmap the images show; empty: no picture
    QTest::addColumn<bool>("smooth");
    QTest::newRow("missing") << QByteArray() << true << false << "" << true;
    QTest::newRow("empty") << QByteArray() << false << true << "" << false;
    QTest::newRow("QL only") << QByteArray("QL\r\n") << false << true << "QLLOGO" << false;
    QTest::newRow("SCROLL only") << QByteArray("SCROLL\r\n") << false << true << "" << true;
    QTest::newRow("QL then HAV") << QByteArray("QL\r\nHAV\r\n") << false << true << "HAVLOGO"
                                 << false;
    QTest::newRow("SCROLL then NO SCROLL")
        << QByteArray("SCROLL\r\nNO SCROLL\r\n") << false << true << "" << false;
    QTest::newRow("CR only") << QByteArray("TOR\rSCROLL\r") << false << true << "TORLOGO" << true;
    QTest::newRow("LF only") << QByteArray("TOR\nSCROLL\n") << false << true << "" << false;
    QTest::newRow("end mark") << QByteArray("HAV\r\n\x1aSCROLL\r\nQL\r\n") << false << true
                              << "HAVLOGO" << false;
    QTest::newRow("case and blanks")
        << QByteArray("ql\r\n TOR\r\nHAV \r\nscroll\r\nNO  SCROLL\r\nSCROLL \r\n") << false << true
        << "" << false;
    QTest::newRow("long line") << QByteArray(300, 'x') + "\r\nQL\r\nSCROLL" << false << true
                               << "QLLOGO" << true;
}

void TestAppWindow::setupFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, missing);
    QFETCH(bool, framesShown);
    QFETCH(QString, logo);
    QFETCH(bool, smooth);
    if (!missing)
        scene_->setupFile(bytes.toStdString());
    auto form = makeForm();
    QCOMPARE(form->Panel1->isHidden(), !framesShown);
    QCOMPARE(form->Panel2->isHidden(), !framesShown);
    QCOMPARE(mainunit().smoothScrolling, smooth);
    QCOMPARE(form->Scrolling1->isChecked(), smooth);

    const QPixmap first = form->Image1->pixmap();
    const QPixmap second = form->Image2->pixmap();
    QCOMPARE(first.isNull(), logo.isEmpty());
    QCOMPARE(second.isNull(), logo.isEmpty());
    if (!logo.isEmpty()) {
        const QImage expected =
            loadBitmap(logo.toStdString()).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(first.toImage().convertToFormat(QImage::Format_RGB32), expected);
        QCOMPARE(second.toImage().convertToFormat(QImage::Format_RGB32), expected);
        QVERIFY(first.cacheKey() != second.cacheKey());
        QVERIFY(form->Image1->hasScaledContents());
    }
    // ReadHiddensector ran after the setup file.
    QCOMPARE(form->LHDType->text(), QStringLiteral("AUTO-CONFIGURE"));
}

void TestAppWindow::directoryGivesErrorBox() {
    QCOMPARE(::mkdir(kSetupFileName, 0755), 0);
    Record record;
    record.at62(0, "Tower");
    auto form = makeForm(scene_->dump(record));
    QCOMPARE(errorBoxCalls.size(), std::size_t{1});
    QCOMPARE(errorBoxCalls[0].title, QStringLiteral("Vandrelle"));
    QCOMPARE(errorBoxCalls[0].text, QStringLiteral("sysconf.dat: Is a directory."));
    errorBoxCalls.clear();
    // The hidden sectors were not read: every box shows its own name.
    for (const Field field : kDisplayStageOrder)
        QCOMPARE(form->editFor(field)->text(), QString::fromLatin1(fieldName(field).data()));
    // The file opened, so the frames stay and the flag is off, with the check.
    QVERIFY(!form->Panel1->isHidden());
    QVERIFY(!mainunit().smoothScrolling);
    QVERIFY(!form->Scrolling1->isChecked());
    showAndActivate(*form);
    QCOMPARE(form->ScrollBox1->position(), 17);
}

void TestAppWindow::fifoDoesNotHang() {
    QCOMPARE(::mkfifo(kSetupFileName, 0644), 0);
    auto form = makeForm();
    QVERIFY(form->Panel1->isHidden());
    QVERIFY(mainunit().smoothScrolling);
    QCOMPARE(form->LHDType->text(), QStringLiteral("AUTO-CONFIGURE"));
}

void TestAppWindow::displayStage() {
    Record record;
    record.at62(0x000, std::string_view("Tow\0\0er", 7))
        .at62(0x050, std::string_view("\xFF\x03\x10\x3F", 4)) // 1023 cylinders, 16 heads, 63
        .at62(0x06F, std::string_view("\xC8\x00", 2))         // 200 MHz
        .at62(0x081, "3\xAB\" 1.44 MB")
        .at62(0x104, std::string_view("\xF8\x03", 2))
        .at63(0x003, "Caf\xE9 modem")
        .at63(0x0EE, "\x01")
        .at63(0x1DF, "\x04");
    auto form = makeForm(scene_->dump(record));
    QCOMPARE(form->LModel->text(), QStringLiteral("Tower"));
    QCOMPARE(form->LCyl->text(), QStringLiteral("1023"));
    QCOMPARE(form->LHD1->text(), QStringLiteral("527.97 MB"));
    QCOMPARE(form->LSpeed->text(), QStringLiteral("200 MHz"));
    QCOMPARE(form->LFloppy1->text(), QString::fromUtf8("3\u00BD\" 1.44 MB"));
    QCOMPARE(form->LSerialPort1->text(), QStringLiteral("03F8 (COM1)"));
    QCOMPARE(form->LModem->text(), QString::fromUtf8("Caf\u00E9 modem"));
    QCOMPARE(form->LBIOSType->text(), QStringLiteral("AMI"));
    QCOMPARE(form->LZip1->text(), QStringLiteral("IOMega ZIP 100"));
    QCOMPARE(form->LZip2->text(), QStringLiteral("Not Installed"));
    QCOMPARE(form->LHDType->text(), QStringLiteral("AUTO-CONFIGURE"));
    // The window shows exactly what the decoders made of the record.
    const DisplayTexts decoded = decodeRecord(record.s62, record.s63);
    for (const Field field : kDisplayStageOrder)
        QCOMPARE(form->editFor(field)->text(),
                 QString::fromUtf8(cp1252ToUtf8(decoded[index(field)])));
    QCOMPARE(mainunit().sectorBuffer, record.s63);
}

void TestAppWindow::failedReadStillFillsEveryBox() {
    auto form = makeForm(noDisk());
    for (const Field field : kDisplayStageOrder)
        QVERIFY2(form->editFor(field)->text() != QString::fromLatin1(fieldName(field).data()),
                 fieldName(field).data());
    QCOMPARE(form->LModel->text(), QStringLiteral(" "));
    QCOMPARE(form->LCDRom1->text(), QStringLiteral("Not Installed"));
    QCOMPARE(form->LBIOSType->text(), QStringLiteral("Phoenix"));
}

void TestAppWindow::editBoxesAreReadOnly() {
    Record record;
    record.at62(0, "Tower");
    auto form = makeForm(scene_->dump(record));
    showAndActivate(*form);
    const QString before = form->LModel->text();
    QTest::keyClicks(form->LModel, "abc");
    QTest::keyClick(form->LModel, Qt::Key_Backspace);
    QCOMPARE(form->LModel->text(), before);
    form->LModel->selectAll();
    QCOMPARE(form->LModel->selectedText(), before);
    QApplication::clipboard()->clear();
    QTest::keyClick(form->LModel, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), before);
    QTest::keyClick(form->LModel, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(form->LModel, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(form->LModel, Qt::Key_Delete);
    QCOMPARE(form->LModel->text(), QStringLiteral("Tower"));
}

void TestAppWindow::aboutShowsTheSameBoxEachTime() {
    struct FakeAbout : QDialog {
        int shown = 0;
        int exec() override {
            ++shown;
            return QDialog::Accepted;
        }
    } about;
    auto form = makeForm();
    form->setAboutBox(&about);
    form->About2->trigger();
    form->About2->trigger();
    QCOMPARE(about.shown, 2);
}

void TestAppWindow::exitCloses() {
    auto form = makeForm();
    showAndActivate(*form);
    form->Exit2->trigger();
    QVERIFY(!form->isVisible());
    showAndActivate(*form);
    QVERIFY(form->close());
    // Alt+F4 closes it too, even with no window manager to take the key.
    showAndActivate(*form);
    QTest::keyClick(form->LModel, Qt::Key_F4, Qt::AltModifier);
    QVERIFY(!form->isVisible());
}

// The window is tested in the look the programs give it: the style decides the
// menu bar's height and what the keyboard does with it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    applyClassicLook(app);
    TestAppWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
