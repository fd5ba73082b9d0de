// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Unit Mainunit: the main window TForm1. A fixed 632 x 434 client area with a
// title strip (two logo frames and the title) above a scroll box of thirteen
// group panels holding the fifty read-only edit boxes of the machine's record.

#include "app/layout.h"
#include "app/scrollplan.h"
#include "sectors/decoder.h"
#include "sectors/fields.h"
#include "sectors/sequence.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QImage;
class QLabel;
class QMenu;
class QMenuBar;

namespace vandrelle {

class BevelLine;
class BevelPanel;
class Label3D;
class PlainPanel;
class ReadOnlyEdit;
class ScrollBox;
class Image;
class TTiledBitmap;

// The unit's state shared by the handlers, held by the window: it lives as long as
// the window does, for the whole run, and starts as it does at a program start.
struct MainunitState {
    bool smoothScrolling = false;
    std::int16_t stepCounter = 0; // of the smooth scrolling loops
    SectorBuffer sectorBuffer{};
    DisplayTexts displayTexts{};
};

// The numbered controls of the form live in one slot per number, the edit
// boxes in one slot per field; the form's names for them are aliases of those
// slots, so each control is held once and the builder needs no table of
// members. Each alias names its number once.
#define VANDRELLE_RZPANEL(n) BevelPanel* const& RzPanel##n = rzPanels_[n];
#define VANDRELLE_BEVEL(n) BevelLine* const& Bevel##n = bevels_[n];
#define VANDRELLE_LABEL(n) QLabel* const& Label##n = labels_[n];
#define VANDRELLE_EDIT(name) ReadOnlyEdit* const& name = edits_[index(Field::name)];

class TForm1 : public QMainWindow {
    Q_OBJECT

    // Declared first: the aliases below refer to them.
    std::array<BevelPanel*, layout::kRzPanelSlots> rzPanels_{};
    std::array<BevelLine*, layout::kBevelSlots> bevels_{};
    std::array<QLabel*, layout::kLabelSlots> labels_{};
    std::array<ReadOnlyEdit*, kFieldCount> edits_{};

public:
    // What reports an exception that escapes FormCreate; tests give one that
    // captures the box without a modal loop.
    using ErrorBox = std::function<void(const QString& title, const QString& text)>;
    static void showStandardErrorBox(const QString& title, const QString& text);

    // `disk` stands for BIOS drive 80h.
    explicit TForm1(std::unique_ptr<DiskBackend> disk,
                    const ErrorBox& errorBox = showStandardErrorBox, QWidget* parent = nullptr);
    ~TForm1() override;

    // The unit's state; tests choose the scrolling mode through it.
    [[nodiscard]] MainunitState& state() { return state_; }
    [[nodiscard]] const MainunitState& state() const { return state_; }

    // The About box shown by About2Click; the application creates it after the window.
    void setAboutBox(QDialog* box) { aboutBox_ = box; }

    // What each step of a smooth scrolling loop waits for; tests give a fake clock.
    void setStepPacer(StepPacer pacer) { pacer_ = std::move(pacer); }

    // The edit box that shows a field.
    [[nodiscard]] ReadOnlyEdit* editFor(Field field) const { return edits_[index(field)]; }
    // The client area (below the menu bar), 632 x 434.
    [[nodiscard]] QWidget* client() const { return client_; }

    void FormCreate(QObject* Sender);
    void DetermineSetup();
    void ReadHiddensector();
    // Key is the virtual-key code; the handler never changes it, so the key
    // goes on to the focused edit box.
    void FormKeyDown(QObject* Sender, std::uint16_t& Key, Qt::KeyboardModifiers Shift);
    void Scrolling1Click(QObject* Sender);
    void About2Click(QObject* Sender);
    void Exit2Click(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);

    // The controls of the form, named as the form names them.
    TTiledBitmap* TiledBitmap1 = nullptr;
    BevelPanel* RzPanel3 = nullptr;
    TTiledBitmap* TiledBitmap2 = nullptr;
    Label3D* RzLabel2 = nullptr;
    PlainPanel* Panel1 = nullptr;
    Image* Image1 = nullptr;
    PlainPanel* Panel2 = nullptr;
    Image* Image2 = nullptr;
    PlainPanel* Panel3 = nullptr;
    ScrollBox* ScrollBox1 = nullptr;
    TTiledBitmap* TiledBitmap3 = nullptr;

    // clang-format off
    VANDRELLE_RZPANEL(1) VANDRELLE_RZPANEL(2) VANDRELLE_RZPANEL(4) VANDRELLE_RZPANEL(5)
    VANDRELLE_RZPANEL(6) VANDRELLE_RZPANEL(7) VANDRELLE_RZPANEL(8) VANDRELLE_RZPANEL(9)
    VANDRELLE_RZPANEL(11) VANDRELLE_RZPANEL(12) VANDRELLE_RZPANEL(13) VANDRELLE_RZPANEL(14)
    VANDRELLE_RZPANEL(15) VANDRELLE_RZPANEL(16)

    VANDRELLE_BEVEL(1) VANDRELLE_BEVEL(2) VANDRELLE_BEVEL(3) VANDRELLE_BEVEL(4) VANDRELLE_BEVEL(5)
    VANDRELLE_BEVEL(8) VANDRELLE_BEVEL(9) VANDRELLE_BEVEL(10) VANDRELLE_BEVEL(11)
    VANDRELLE_BEVEL(12) VANDRELLE_BEVEL(13) VANDRELLE_BEVEL(14) VANDRELLE_BEVEL(15)

    VANDRELLE_LABEL(1) VANDRELLE_LABEL(2) VANDRELLE_LABEL(3) VANDRELLE_LABEL(4)
    VANDRELLE_LABEL(5) VANDRELLE_LABEL(6) VANDRELLE_LABEL(7) VANDRELLE_LABEL(8)
    VANDRELLE_LABEL(9) VANDRELLE_LABEL(10) VANDRELLE_LABEL(11) VANDRELLE_LABEL(12)
    VANDRELLE_LABEL(13) VANDRELLE_LABEL(14) VANDRELLE_LABEL(15) VANDRELLE_LABEL(16)
    VANDRELLE_LABEL(17) VANDRELLE_LABEL(18) VANDRELLE_LABEL(19) VANDRELLE_LABEL(20)
    VANDRELLE_LABEL(21) VANDRELLE_LABEL(22) VANDRELLE_LABEL(23) VANDRELLE_LABEL(24)
    VANDRELLE_LABEL(25) VANDRELLE_LABEL(26) VANDRELLE_LABEL(27) VANDRELLE_LABEL(28)
    VANDRELLE_LABEL(29) VANDRELLE_LABEL(30) VANDRELLE_LABEL(31) VANDRELLE_LABEL(32)
    VANDRELLE_LABEL(33) VANDRELLE_LABEL(34) VANDRELLE_LABEL(35) VANDRELLE_LABEL(36)
    VANDRELLE_LABEL(37) VANDRELLE_LABEL(38) VANDRELLE_LABEL(39) VANDRELLE_LABEL(40)
    VANDRELLE_LABEL(41) VANDRELLE_LABEL(42) VANDRELLE_LABEL(43) VANDRELLE_LABEL(44)
    VANDRELLE_LABEL(45) VANDRELLE_LABEL(46) VANDRELLE_LABEL(47) VANDRELLE_LABEL(48)

    // In display-stage order.
    VANDRELLE_EDIT(LModel) VANDRELLE_EDIT(LMfgNumber) VANDRELLE_EDIT(LMfgTime)
    VANDRELLE_EDIT(LSerNumber) VANDRELLE_EDIT(LCPU) VANDRELLE_EDIT(LSpeed) VANDRELLE_EDIT(LRAM)
    VANDRELLE_EDIT(LVideoCard) VANDRELLE_EDIT(LVideoMemory) VANDRELLE_EDIT(LCacheMemory)
    VANDRELLE_EDIT(LFormat) VANDRELLE_EDIT(LHardDrive) VANDRELLE_EDIT(LHDType) VANDRELLE_EDIT(LCyl)
    VANDRELLE_EDIT(LHD) VANDRELLE_EDIT(LPre) VANDRELLE_EDIT(LLZ) VANDRELLE_EDIT(LSec)
    VANDRELLE_EDIT(LFloppy1) VANDRELLE_EDIT(LFloppy2) VANDRELLE_EDIT(LHD1) VANDRELLE_EDIT(LHD2)
    VANDRELLE_EDIT(LZip1) VANDRELLE_EDIT(LZip2) VANDRELLE_EDIT(LCDRom1) VANDRELLE_EDIT(LCDRom2)
    VANDRELLE_EDIT(LSystem) VANDRELLE_EDIT(LSoundCard) VANDRELLE_EDIT(LSoundInt)
    VANDRELLE_EDIT(LModem) VANDRELLE_EDIT(LModemPort) VANDRELLE_EDIT(LModemAddr)
    VANDRELLE_EDIT(LModemInt) VANDRELLE_EDIT(LTVCard) VANDRELLE_EDIT(LScanner)
    VANDRELLE_EDIT(LMediaSelect) VANDRELLE_EDIT(LRadioCard) VANDRELLE_EDIT(LRemote)
    VANDRELLE_EDIT(LKeyboard) VANDRELLE_EDIT(LCaseType) VANDRELLE_EDIT(LNetworkCard)
    VANDRELLE_EDIT(LDOSVer) VANDRELLE_EDIT(LSerialPort1) VANDRELLE_EDIT(LSerialPort2)
    VANDRELLE_EDIT(LSerialPort3) VANDRELLE_EDIT(LSerialPort4) VANDRELLE_EDIT(LParPort1)
    VANDRELLE_EDIT(LParPort2) VANDRELLE_EDIT(LParPort3) VANDRELLE_EDIT(LBIOSType)
        // clang-format on

        QMenuBar* MainMenu1 = nullptr;
    QMenu* Options1 = nullptr;
    QAction* Scrolling1 = nullptr;
    QAction* N1 = nullptr;
    QAction* About2 = nullptr;
    QAction* N3 = nullptr;
    QAction* Exit2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildTitleStrip(const QImage& texture);
    void buildScrollArea(const QImage& texture);
    void buildGroupPanels();
    void buildMenu();
    void loadLogos(std::string_view bitmap);
    void scrollStep(int target);

    std::unique_ptr<DiskBackend> disk_;
    MainunitState state_;
    QWidget* client_ = nullptr;
    QDialog* aboutBox_ = nullptr;
    StepPacer pacer_;
    bool centred_ = false;
};

#undef VANDRELLE_RZPANEL
#undef VANDRELLE_BEVEL
#undef VANDRELLE_LABEL
#undef VANDRELLE_EDIT

} // namespace vandrelle
