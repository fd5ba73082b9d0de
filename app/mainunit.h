#pragma once

// Unit Mainunit: the main window TForm1. A fixed 632 x 434 client area with a
// title strip (two logo frames and the title) above a scroll box of thirteen
// group panels holding the fifty read-only edit boxes of the machine's record.

#include "sectors/decoder.h"
#include "sectors/fields.h"
#include "sectors/sequence.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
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
class TTiledBitmap;

// State of the unit that lives for the whole run, shared by the handlers.
struct MainunitState {
    bool smoothScrolling = false;
    std::int16_t stepCounter = 0; // of the smooth scrolling loops
    SectorBuffer sectorBuffer{};
    DisplayTexts displayTexts{};
};

[[nodiscard]] MainunitState& mainunit();
// Back to the state of a program start (for tests that build several windows).
void resetMainunit();

class TForm1;
// The main window, once the application has created it.
extern TForm1* Form1;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // The error box for an exception that escapes FormCreate. Tests replace it
    // to capture the box without a modal loop.
    using ErrorBox = void (*)(const QString& title, const QString& text);
    static ErrorBox errorBox;
    static void showStandardErrorBox(const QString& title, const QString& text);

    // `disk` stands for BIOS drive 80h.
    explicit TForm1(std::unique_ptr<DiskBackend> disk, QWidget* parent = nullptr);
    ~TForm1() override;

    // The About box shown by About2Click; the application creates it after the window.
    void setAboutBox(QDialog* box) { aboutBox_ = box; }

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
    QLabel* Image1 = nullptr;
    PlainPanel* Panel2 = nullptr;
    QLabel* Image2 = nullptr;
    PlainPanel* Panel3 = nullptr;
    ScrollBox* ScrollBox1 = nullptr;
    TTiledBitmap* TiledBitmap3 = nullptr;

    BevelPanel *RzPanel1 = nullptr, *RzPanel2 = nullptr, *RzPanel4 = nullptr, *RzPanel5 = nullptr,
               *RzPanel6 = nullptr, *RzPanel7 = nullptr, *RzPanel8 = nullptr, *RzPanel9 = nullptr,
               *RzPanel11 = nullptr, *RzPanel12 = nullptr, *RzPanel13 = nullptr,
               *RzPanel14 = nullptr, *RzPanel15 = nullptr, *RzPanel16 = nullptr;
    BevelLine *Bevel1 = nullptr, *Bevel2 = nullptr, *Bevel3 = nullptr, *Bevel4 = nullptr,
              *Bevel5 = nullptr, *Bevel8 = nullptr, *Bevel9 = nullptr, *Bevel10 = nullptr,
              *Bevel11 = nullptr, *Bevel12 = nullptr, *Bevel13 = nullptr, *Bevel14 = nullptr,
              *Bevel15 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
           *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr,
           *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr,
           *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr,
           *Label21 = nullptr, *Label22 = nullptr, *Label23 = nullptr, *Label24 = nullptr,
           *Label25 = nullptr, *Label26 = nullptr, *Label27 = nullptr, *Label28 = nullptr,
           *Label29 = nullptr, *Label30 = nullptr, *Label31 = nullptr, *Label32 = nullptr,
           *Label33 = nullptr, *Label34 = nullptr, *Label35 = nullptr, *Label36 = nullptr,
           *Label37 = nullptr, *Label38 = nullptr, *Label39 = nullptr, *Label40 = nullptr,
           *Label41 = nullptr, *Label42 = nullptr, *Label43 = nullptr, *Label44 = nullptr,
           *Label45 = nullptr, *Label46 = nullptr, *Label47 = nullptr, *Label48 = nullptr;
    ReadOnlyEdit *LModel = nullptr, *LMfgNumber = nullptr, *LMfgTime = nullptr,
                 *LSerNumber = nullptr, *LCPU = nullptr, *LSpeed = nullptr, *LRAM = nullptr,
                 *LVideoCard = nullptr, *LVideoMemory = nullptr, *LCacheMemory = nullptr,
                 *LFormat = nullptr, *LHardDrive = nullptr, *LHDType = nullptr, *LCyl = nullptr,
                 *LHD = nullptr, *LPre = nullptr, *LLZ = nullptr, *LSec = nullptr,
                 *LFloppy1 = nullptr, *LFloppy2 = nullptr, *LHD1 = nullptr, *LHD2 = nullptr,
                 *LZip1 = nullptr, *LZip2 = nullptr, *LCDRom1 = nullptr, *LCDRom2 = nullptr,
                 *LSystem = nullptr, *LSoundCard = nullptr, *LSoundInt = nullptr, *LModem = nullptr,
                 *LModemPort = nullptr, *LModemAddr = nullptr, *LModemInt = nullptr,
                 *LTVCard = nullptr, *LScanner = nullptr, *LMediaSelect = nullptr,
                 *LRadioCard = nullptr, *LRemote = nullptr, *LKeyboard = nullptr,
                 *LCaseType = nullptr, *LNetworkCard = nullptr, *LDOSVer = nullptr,
                 *LSerialPort1 = nullptr, *LSerialPort2 = nullptr, *LSerialPort3 = nullptr,
                 *LSerialPort4 = nullptr, *LParPort1 = nullptr, *LParPort2 = nullptr,
                 *LParPort3 = nullptr, *LBIOSType = nullptr;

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
    QWidget* client_ = nullptr;
    std::array<ReadOnlyEdit*, kFieldCount> edits_{};
    QDialog* aboutBox_ = nullptr;
    bool centred_ = false;
};

} // namespace vandrelle
