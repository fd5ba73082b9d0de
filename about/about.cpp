// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "about/about.h"

#include "about/credits.h"
#include "about/polycred.h"
#include "controls/dtmisc.h"
#include "resources/bitmaps.h"
#include "sectors/version.h"
#include "sound/mediaplayer.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/bitbtn.h"
#include "toolkit/colors.h"
#include "toolkit/fonts.h"
#include "toolkit/image.h"
#include "toolkit/keystate.h"
#include "toolkit/label3d.h"
#include "toolkit/placement.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QShowEvent>

namespace vandrelle {

namespace {

using aboutlayout::kBox;

BevelPanel* makePanel(QWidget* parent, const aboutlayout::TexturedPanel& layout) {
    auto* panel = new BevelPanel(parent);
    panel->setGeometry(layout.frame);
    panel->setBevelOuter(Bevel::Raised);
    panel->setBevelInner(Bevel::Lowered);
    panel->setBorderWidth(kBox.bevelBorder);
    panel->setBorderSides(0);
    return panel;
}

TTiledBitmap* makeTexture(BevelPanel* parent, const aboutlayout::TexturedPanel& layout,
                          const QImage& texture) {
    auto* tiled = new TTiledBitmap(parent);
    tiled->setGeometry(layout.texture);
    tiled->setAlignClient(true);
    tiled->SetBitmap(&texture);
    return tiled;
}

Label3D* makeTitle(QWidget* parent, QRect geometry, const QString& caption) {
    auto* label = new Label3D(parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(pixelFont(QStringLiteral("Times New Roman"), 27, true, true));
    label->setTextColor(classic::olive());
    label->setText(caption);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent, std::unique_ptr<MidiPlayer> player) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    // A dialog frame: a title and a close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(pixelFont(QStringLiteral("System"), 13));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, classic::black());
    setPalette(colours);

    // One picture behind both panels.
    const QImage texture = loadBitmap("TEXTURE");
    buildUpperPanel(texture);
    buildLowerPanel(texture, std::move(player));

    // Alt+F4 is the system menu's Close; where no window manager takes the key (a bare X
    // server), the box answers it itself.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // F8 is followed from now on, so that it counts when it was pressed before the box
    // opened.
    f8_ = new KeyStateTracker(this);
    FormCreate();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::buildUpperPanel(const QImage& texture) {
    RzPanel1 = makePanel(this, kBox.RzPanel1);
    TiledBitmap1 = makeTexture(RzPanel1, kBox.RzPanel1, texture);

    ProgramIcon = new Image(RzPanel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(kBox.ProgramIcon);
    ProgramIcon->SetAutoSize(true);
    ProgramIcon->SetCenter(true);
    ProgramIcon->SetStretch(true);
    // The 32 x 32 picture itself, which a scaled screen enlarges by whole pixels.
    ProgramIcon->SetPicture(programIcon().pixmap(QSize(32, 32), 1.0));
    ProgramIcon->setAccessibleName(QStringLiteral("Vandrelle icon"));

    ProductName = makeTitle(RzPanel1, kBox.ProductName, QStringLiteral("ProductName"));
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductVersion = makeTitle(RzPanel1, kBox.ProductVersion, QStringLiteral("ProductVersion"));
    ProductVersion->setObjectName(QStringLiteral("ProductVersion"));

    Image1 = new Image(RzPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(kBox.Image1);
    Image1->SetAutoSize(true);
    Image1->SetPicture(QPixmap::fromImage(loadBitmap("TRIGGER")));
    // Named for what it shows, and nothing more.
    Image1->setAccessibleName(QStringLiteral("Processor chip"));
    connect(Image1, &Image::mouseDown, this, &TAboutBox::Image1MouseDown);

    PolyCredits1 = new TPolyCredits(RzPanel1);
    PolyCredits1->setObjectName(QStringLiteral("PolyCredits1"));
    PolyCredits1->setGeometry(kBox.PolyCredits1);
    PolyCredits1->setVisible(false);
    PolyCredits1->SetNumberPolygons(3);
    PolyCredits1->SetBackground(classic::black());
    PolyCredits1->setFont(pixelFont(QStringLiteral("Arial"), 21, true, true));
    PolyCredits1->SetFontColor(classic::yellow());
    PolyCredits1->SetPolygon1Color(classic::lime());
    PolyCredits1->SetPolygon2Color(classic::blue());
    PolyCredits1->SetPolygon3Color(classic::red());
    PolyCredits1->SetPolygon4Color(classic::fuchsia());
    PolyCredits1->SetPolygon5Color(classic::blue());
    PolyCredits1->SetStarted(false);
    PolyCredits1->SetIncrement(1);
    PolyCredits1->SetCredits(CreditLines());
}

void TAboutBox::buildLowerPanel(const QImage& texture, std::unique_ptr<MidiPlayer> player) {
    RzPanel2 = makePanel(this, kBox.RzPanel2);
    TiledBitmap2 = makeTexture(RzPanel2, kBox.RzPanel2, texture);

    OKButton = new BitmapButton(RzPanel2);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(kBox.OKButton);
    OKButton->setText(QStringLiteral("&OK"));
    OKButton->SetGlyph(BitmapButton::okGlyph());
    OKButton->SetMargin(2);
    OKButton->SetSpacing(-1);
    OKButton->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    QPalette buttonColours = OKButton->palette();
    buttonColours.setColor(QPalette::ButtonText, classic::black());
    OKButton->setPalette(buttonColours);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    MediaPlayer1 = new MediaPlayer(RzPanel2, std::move(player));
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setGeometry(kBox.MediaPlayer1);
    MediaPlayer1->SetDeviceType(MediaPlayer::Device::Sequencer);
    MediaPlayer1->SetFileName(QStringLiteral("SYSCONF.OBR"));
    MediaPlayer1->setVisible(false);
    MediaPlayer1->setAccessibleName(QStringLiteral("Music player"));

    setTabOrder(OKButton, MediaPlayer1->playButton());
    setTabOrder(MediaPlayer1->playButton(), MediaPlayer1->stopButton());
}

void TAboutBox::FormCreate() {
    ProductName->setText(QStringLiteral("Vandrelle"));
    ProductVersion->setText(QStringLiteral("Version ") +
                            QLatin1String(kVersion.data(), qsizetype(kVersion.size())));
}

void TAboutBox::OKButtonClick() {
    close();
}

void TAboutBox::FormClose() {
    // Only the credits go out of sight: their timer and the music carry on.
    PolyCredits1->setVisible(false);
}

void TAboutBox::done(int result) {
    // The OK button, Enter and the window's own close (its close box, its menu,
    // Alt+F4) all end here.
    FormClose();
    QDialog::done(result);
}

void TAboutBox::Image1MouseDown(Qt::MouseButton /*button*/, Qt::KeyboardModifiers modifiers,
                                QPoint /*position*/) {
    if (!f8_->isF8Down()) {
        return;
    }
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        return;
    }
    MediaPlayer1->setVisible(true);
    // The credits' ticks start before the music is asked for, so that the first frame
    // comes one tick after the press, however long the sound output takes to open. The
    // sound bank itself loads on a thread of its own the first time; the music follows
    // when it is ready.
    PolyCredits1->setVisible(true);
    PolyCredits1->SetStarted(true);
    try {
        MediaPlayer1->Open();
        MediaPlayer1->Play();
    } catch (...) {
        // No sound, no music file: the credits run in silence, and nobody is told.
        MediaPlayer1->Close();
    }
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen each time, not over the main window as Qt would put a
    // box that has one. Until the box has been framed once, the main window's frame
    // is the best guess at its own.
    if (!event->spontaneous())
        centreOnScreen(*this, parentWidget() != nullptr ? frameMargins(*parentWidget()->window())
                                                        : QMargins());
    QDialog::showEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // The box has an OK button and no Cancel button: Esc closes nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vandrelle
