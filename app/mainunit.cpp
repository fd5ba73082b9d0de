// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Unit Mainunit: the main window TForm1, its handlers and the record it shows.

#include "app/mainunit.h"

#include "app/setupfile.h"
#include "app/setuplocation.h"
#include "controls/dtmisc.h"
#include "resources/bitmaps.h"
#include "sectors/backends.h"
#include "text/cp1252.h"
#include "toolkit/bevelline.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/colors.h"
#include "toolkit/fonts.h"
#include "toolkit/image.h"
#include "toolkit/label3d.h"
#include "toolkit/placement.h"
#include "toolkit/plainpanel.h"
#include "toolkit/readonlyedit.h"
#include "toolkit/scrollbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>

#include <exception>

namespace vandrelle {

namespace {

constexpr std::size_t kDisplayTextLimit = 255;

using layout::kForm;

void place(QWidget* widget, const layout::Rect& r) {
    widget->setGeometry(r.left, r.top, r.width, r.height);
}

// The virtual-key codes of the keys the window's key handler looks at.
struct VirtualKey {
    int qtKey;
    std::uint16_t code;
};
constexpr VirtualKey kVirtualKeys[] = {
    {Qt::Key_PageUp, 33}, {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},   {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},   {Qt::Key_Up, 38},       {Qt::Key_Right, 39}, {Qt::Key_Down, 40},
};

std::uint16_t virtualKeyOf(int qtKey) {
    for (const auto& k : kVirtualKeys)
        if (k.qtKey == qtKey)
            return k.code;
    return 0;
}

QString fromLatin1(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// What QLabel::adjustSize gives a caption of plain text with no margin, indent,
// frame or word wrap: the size of the text laid out from the left.
QSize captionSize(QLabel& caption, const QString& text) {
    caption.ensurePolished();
    return caption.fontMetrics()
        .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextExpandTabs, text)
        .size();
}

void placeTiledBitmap(TTiledBitmap* tiled, const QImage& picture) {
    tiled->SetBitmap(&picture);
    tiled->setAlignClient(true);
    tiled->lower();
}

} // namespace

void TForm1::showStandardErrorBox(const QString& title, const QString& text) {
    // The text may carry a path or a message from outside: it is never read as markup.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

TForm1::TForm1(std::unique_ptr<DiskBackend> disk, const ErrorBox& errorBox, QWidget* parent)
    : QMainWindow(parent), disk_(std::move(disk)) {
    if (!disk_)
        disk_ = noDisk();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vandrelle"));
    setWindowIcon(programIcon());
    // System menu and minimise only: no maximise box, and no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->setFixedSize(kForm.clientWidth, kForm.clientHeight);
    setCentralWidget(client_);

    // One picture behind the window, the title and the scroll area.
    const QImage texture = loadBitmap("TEXTURE");
    TiledBitmap1 = new TTiledBitmap(client_);
    TiledBitmap1->setObjectName(QStringLiteral("TiledBitmap1"));
    placeTiledBitmap(TiledBitmap1, texture);

    buildTitleStrip(texture);
    buildScrollArea(texture);
    buildGroupPanels();
    buildMenu();
    // Fixed at whatever the menu bar and the style's gap below it take, so the
    // client area keeps its full 632 x 434 below them.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();

    // Alt+F4 is the system menu's Close; where no window manager takes the key
    // (a bare X server), the window answers it itself.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // Key preview: the window's key handler sees every key before the focused control.
    qApp->installEventFilter(this);

    // The window's creation runs its creation handler; what escapes it is reported
    // and the window is completed all the same.
    try {
        FormCreate(this);
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("Vandrelle"), QString::fromLocal8Bit(e.what()) + QLatin1Char('.'));
    }
}

TForm1::~TForm1() = default;

void TForm1::buildTitleStrip(const QImage& texture) {
    RzPanel3 = new BevelPanel(client_);
    RzPanel3->setObjectName(QStringLiteral("RzPanel3"));
    place(RzPanel3, kForm.RzPanel3);
    RzPanel3->setBevelOuter(Bevel::Lowered);
    RzPanel3->setBevelInner(Bevel::Raised);
    RzPanel3->setBorderWidth(3);
    RzPanel3->setBorderSides(0);

    TiledBitmap2 = new TTiledBitmap(RzPanel3);
    TiledBitmap2->setObjectName(QStringLiteral("TiledBitmap2"));
    placeTiledBitmap(TiledBitmap2, texture);

    RzLabel2 = new Label3D(QStringLiteral("Vandrelle"), RzPanel3);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    place(RzLabel2, kForm.RzLabel2);
    RzLabel2->setFont(pixelFont(QStringLiteral("Times New Roman"), 37, true, true));
    RzLabel2->setTextColor(classic::olive());
    RzLabel2->setAlignment(Qt::AlignHCenter);

    auto logoFrame = [this](const char* panelName, const layout::Rect& frame, const char* imageName,
                            Image*& image) {
        auto* panel = new PlainPanel(client_);
        panel->setObjectName(QLatin1String(panelName));
        place(panel, frame);
        panel->setBevelOuter(Bevel::Lowered);
        panel->setColor(classic::buttonFace());
        image = new Image(panel);
        image->setObjectName(QLatin1String(imageName));
        place(image, kForm.logo);
        image->SetStretch(true);
        return panel;
    };
    Panel1 = logoFrame("Panel1", kForm.Panel1, "Image1", Image1);
    Panel2 = logoFrame("Panel2", kForm.Panel2, "Image2", Image2);
}

void TForm1::buildScrollArea(const QImage& texture) {
    Panel3 = new PlainPanel(client_);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    place(Panel3, kForm.Panel3);
    Panel3->setBevelOuter(Bevel::Lowered);
    Panel3->setColor(classic::activeCaption());

    ScrollBox1 = new ScrollBox(Panel3);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    place(ScrollBox1, kForm.ScrollBox1);
    ScrollBox1->setColor(classic::navy());
    ScrollBox1->setVerticalRange(kScrollRange);
    ScrollBox1->setPosition(kForm.scrollStart);

    TiledBitmap3 = new TTiledBitmap(ScrollBox1->content());
    TiledBitmap3->setObjectName(QStringLiteral("TiledBitmap3"));
    placeTiledBitmap(TiledBitmap3, texture);
}

void TForm1::buildGroupPanels() {
    const QFont captionFont = pixelFont(QStringLiteral("Arial"), 13);
    const QFont editFont = pixelFont(QStringLiteral("Arial"), 11, true);
    QPalette captionPalette = palette();
    captionPalette.setColor(QPalette::WindowText, classic::black());
    auto slot = [](int number) {
        return static_cast<std::size_t>(number);
    };

    for (const auto& group : layout::kGroupPanels) {
        auto* panel = new BevelPanel(ScrollBox1->content());
        rzPanels_[slot(group.panel)] = panel;
        panel->setObjectName(QStringLiteral("RzPanel%1").arg(group.panel));
        panel->setGeometry(group.left, group.top, layout::kPanelWidth, group.height);
        panel->setBevelOuter(Bevel::Raised);
        panel->setBevelInner(Bevel::Lowered);
        panel->setBorderWidth(3);
        panel->setBorderSides(0);

        auto* divider = new BevelLine(panel);
        bevels_[slot(group.divider)] = divider;
        divider->setObjectName(QStringLiteral("Bevel%1").arg(group.divider));
        divider->setStyle(Bevel::Raised);
        divider->setGeometry(group.dividerX, layout::kDividerTop, group.dividerWidth,
                             group.height - 2 * layout::kDividerTop);

        for (const auto& row : group.rows) {
            QLabel* caption = nullptr;
            if (row.label != 0) {
                const QString text = fromLatin1(captionOf(row.edit));
                caption = new QLabel(text, panel);
                labels_[slot(row.label)] = caption;
                caption->setObjectName(QStringLiteral("Label%1").arg(row.label));
                caption->setFont(captionFont);
                caption->setPalette(captionPalette);
                caption->setMargin(0);
                // Sized to its text as the label would size itself, in one measure of
                // the text where the label takes three (for its size hints).
                caption->setGeometry(QRect(QPoint(layout::kCaptionX, layout::captionTop(row)),
                                           captionSize(*caption, text)));
            }
            // The name is the text, laid out once in the box's own font.
            const QString name = fromLatin1(fieldName(row.edit));
            auto* edit = new ReadOnlyEdit(panel);
            edits_[index(row.edit)] = edit;
            edit->setObjectName(name);
            edit->setFont(editFont);
            QPalette editPalette = edit->palette();
            editPalette.setColor(QPalette::Text, classic::navy());
            edit->setPalette(editPalette);
            edit->setGeometry(layout::kEditX, row.top, layout::kEditWidth, layout::kEditHeight);
            edit->setText(name);
            edit->setCursorPosition(0);
            // A screen reader names each box as the window does, and the boxes without a
            // caption by the table's name for them. No caption holds a mnemonic, so the
            // label that stands for its box is drawn as before.
            edit->setAccessibleName(fromLatin1(accessibleNameOf(row.edit)));
            if (caption != nullptr)
                caption->setBuddy(edit);
        }

        if (group.id == layout::kSeparator.in) {
            auto* separator = new BevelPanel(panel);
            rzPanels_[slot(layout::kSeparator.panel)] = separator;
            separator->setObjectName(QStringLiteral("RzPanel%1").arg(layout::kSeparator.panel));
            place(separator, layout::kSeparator.rect);
            separator->setBevelOuter(Bevel::Raised);
            separator->setBevelInner(Bevel::None);
            separator->setBevelSides(SideTop | SideBottom);
            separator->setBorderSides(0);
        }
    }
}

void TForm1::buildMenu() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    Options1 = MainMenu1->addMenu(QStringLiteral("&Options"));
    Options1->setObjectName(QStringLiteral("Options1"));

    Scrolling1 = Options1->addAction(QStringLiteral("&Smooth Scrolling"));
    Scrolling1->setObjectName(QStringLiteral("Scrolling1"));
    Scrolling1->setCheckable(true);
    Scrolling1->setChecked(true);
    N1 = Options1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    About2 = Options1->addAction(QStringLiteral("&About..."));
    About2->setObjectName(QStringLiteral("About2"));
    N3 = Options1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    Exit2 = Options1->addAction(QStringLiteral("E&xit"));
    Exit2->setObjectName(QStringLiteral("Exit2"));

    connect(Scrolling1, &QAction::triggered, this, [this] { Scrolling1Click(Scrolling1); });
    connect(About2, &QAction::triggered, this, [this] { About2Click(About2); });
    connect(Exit2, &QAction::triggered, this, [this] { Exit2Click(Exit2); });
}

void TForm1::FormCreate(QObject*) {
    DetermineSetup();
    ReadHiddensector();
}

void TForm1::loadLogos(std::string_view bitmap) {
    // A picture of its own for each frame; each image stretches its own.
    const QImage logo = loadBitmap(bitmap);
    Image1->SetPicture(QPixmap::fromImage(logo));
    Image2->SetPicture(QPixmap::fromImage(logo));
}

void TForm1::DetermineSetup() {
    // The lines only note what they choose, the last brand line and the last scroll
    // line winning; the logos are loaded once, for the brand chosen, when the reading
    // ends, also when a read error ends it early: a file of a million brand lines then
    // costs its reading and no more. The flag starts off once the file is open.
    SetupOutcome setup;
    const auto takeOutcome = [&] {
        if (!setup.brand.empty())
            loadLogos(setup.brand);
        state_.smoothScrolling = setup.smooth;
        Scrolling1->setChecked(state_.smoothScrolling);
    };
    bool opened = false;
    const std::string file = locateSetupFile();
    try {
        opened = readSetupFile(setup, file.c_str());
    } catch (...) {
        takeOutcome();
        throw;
    }
    if (opened) {
        takeOutcome();
        return;
    }
    Panel1->hide();
    Panel2->hide();
    state_.smoothScrolling = true;
    Scrolling1->setChecked(true);
}

void TForm1::ReadHiddensector() {
    state_.displayTexts = vandrelle::ReadHiddensector(*disk_, state_.sectorBuffer);
    for (const Field field : kDisplayStageOrder) {
        const DisplayText& text = state_.displayTexts[index(field)];
        const std::string_view shown = std::string_view(text).substr(0, kDisplayTextLimit);
        edits_[index(field)]->setText(QString::fromUtf8(cp1252ToUtf8(shown)));
        edits_[index(field)]->setCursorPosition(0);
    }
}

void TForm1::scrollStep(int target) {
    ScrollBox1->setPosition(target);
    ScrollBox1->Update();
}

void TForm1::FormKeyDown(QObject*, std::uint16_t& Key, Qt::KeyboardModifiers) {
    const auto key = scrollKeyForVirtualKey(Key);
    if (!key)
        return;
    const bool smooth = state_.smoothScrolling;
    const std::vector<int> steps = scrollSteps(*key, smooth, ScrollBox1->position());
    if (!smooth) {
        scrollStep(steps.front());
        return;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        state_.stepCounter = static_cast<std::int16_t>(i + 1);
        pacer_.run([&] { scrollStep(steps[i]); });
    }
}

void TForm1::Scrolling1Click(QObject*) {
    // The flag follows the check; a menu click has already flipped a checkable
    // item, a direct call has not.
    state_.smoothScrolling = !state_.smoothScrolling;
    Scrolling1->setChecked(state_.smoothScrolling);
}

void TForm1::About2Click(QObject*) {
    if (aboutBox_ == nullptr)
        return;
    aboutBox_->exec();
    // Hand the keyboard back to this window, which a bare X server without a window
    // manager would not do.
    activateWindow();
}

void TForm1::Exit2Click(QObject*) {
    close();
}

void TForm1::FormCloseQuery(QObject*, bool&) {}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // The key reaches the focused control first; a key it ignores travels on to
        // its parents, and the handler must see it only once.
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        const bool first = focus != nullptr ? widget == focus : widget == this;
        // Once Alt has handed the keyboard to the menu bar, its keys work the menu
        // and are not the window's.
        const bool menuMode = widget == MainMenu1;
        if (first && !menuMode && (widget == this || isAncestorOf(widget))) {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            std::uint16_t key = virtualKeyOf(keyEvent->key());
            if (key != 0)
                FormKeyDown(this, key, keyEvent->modifiers());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TForm1::showEvent(QShowEvent* event) {
    // Centred once, when first shown: from then on the window stays where the user puts it.
    if (!centred_) {
        centred_ = true;
        centreOnScreen(*this);
    }
    QMainWindow::showEvent(event);
}

} // namespace vandrelle
