// The setup file's line rules, the scroll step plans and the layout tables,
// as plain values.

#include "app/layout.h"
#include "app/scrollplan.h"
#include "app/setupfile.h"
#include "tests/support/tempcwd.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

using namespace vandrelle;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(vandrelle::ScrollKey)
Q_DECLARE_METATYPE(vandrelle::Field)

namespace {

std::vector<int> repeated(std::vector<int> head, int value, std::size_t total) {
    head.resize(total, value);
    return head;
}

} // namespace

class TestAppPlain : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void keywords_data();
    void keywords();
    void outcome_data();
    void outcome();
    void splitterStopsAtEndMarkAcrossChunks();
    void fileThatCannotBeOpened();
    void directoryIsAnIoError();
    void fifoDoesNotHang();
    void deviceCountsAsMissing();
    void fileIsReadLineByLine();

    void steps_data();
    void steps();
    void virtualKeys();

    void virtualTops_data();
    void virtualTops();
    void tabOrderRunsPanelByPanel();
    void everyCaptionLabelOnce();
};

void TestAppPlain::lines_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::vector<std::string>>("expected");
    using V = std::vector<std::string>;
    QTest::newRow("empty") << std::string() << V{};
    QTest::newRow("crlf") << std::string("QL\r\nSCROLL\r\n") << V{"QL", "SCROLL"};
    QTest::newRow("cr only") << std::string("QL\rSCROLL\r") << V{"QL", "SCROLL"};
    QTest::newRow("lf only is one line") << std::string("QL\nSCROLL\n") << V{"QL\nSCROLL\n"};
    QTest::newRow("last line without end") << std::string("QL\r\nTOR") << V{"QL", "TOR"};
    QTest::newRow("empty lines") << std::string("\r\n\r\r\n") << V{"", "", ""};
    QTest::newRow("lf after crlf is text") << std::string("A\r\n\nB") << V{"A", "\nB"};
    QTest::newRow("end mark") << std::string("QL\r\n\x1aHAV\r\n") << V{"QL"};
    QTest::newRow("end mark inside a line") << std::string("QL\x1aX\r\nHAV") << V{"QL"};
    QTest::newRow("end mark after cr") << std::string("QL\r\x1a\nHAV") << V{"QL"};
    QTest::newRow("long line cut to 255")
        << std::string(300, 'x') + "\r\nQL" << V{std::string(255, 'x'), "QL"};
}

void TestAppPlain::lines() {
    QFETCH(std::string, bytes);
    QFETCH(std::vector<std::string>, expected);
    QCOMPARE(setupLines(bytes), expected);
}

void TestAppPlain::keywords_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("keyword");
    auto row = [](const char* name, const char* line, SetupKeyword k) {
        QTest::newRow(name) << QString::fromLatin1(line) << static_cast<int>(k);
    };
    row("QL", "QL", SetupKeyword::QL);
    row("TOR", "TOR", SetupKeyword::TOR);
    row("HAV", "HAV", SetupKeyword::HAV);
    row("SCROLL", "SCROLL", SetupKeyword::Scroll);
    row("NO SCROLL", "NO SCROLL", SetupKeyword::NoScroll);
    row("lower case", "ql", SetupKeyword::None);
    row("mixed case", "Scroll", SetupKeyword::None);
    row("leading blank", " QL", SetupKeyword::None);
    row("trailing blank", "HAV ", SetupKeyword::None);
    row("two blanks", "NO  SCROLL", SetupKeyword::None);
    row("tab", "NO\tSCROLL", SetupKeyword::None);
    row("empty", "", SetupKeyword::None);
}

void TestAppPlain::keywords() {
    QFETCH(QString, line);
    QFETCH(int, keyword);
    QCOMPARE(static_cast<int>(classifySetupLine(line.toStdString())), keyword);
}

void TestAppPlain::outcome_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<bool>("smooth");
    QTest::newRow("empty file") << std::string() << "" << false;
    QTest::newRow("QL only") << std::string("QL\r\n") << "QLLOGO" << false;
    QTest::newRow("SCROLL only") << std::string("SCROLL\r\n") << "" << true;
    QTest::newRow("last brand wins") << std::string("QL\r\nHAV\r\n") << "HAVLOGO" << false;
    QTest::newRow("last scroll wins") << std::string("SCROLL\r\nNO SCROLL\r\n") << "" << false;
    QTest::newRow("kinds independent")
        << std::string("TOR\r\nSCROLL\r\nQL\r\n") << "QLLOGO" << true;
    QTest::newRow("cr only") << std::string("TOR\rSCROLL\r") << "TORLOGO" << true;
    QTest::newRow("lf only") << std::string("TOR\nSCROLL\n") << "" << false;
    QTest::newRow("after end mark")
        << std::string("QL\r\n\x1aSCROLL\r\nHAV\r\n") << "QLLOGO" << false;
    QTest::newRow("keyword after a long line") << std::string(1000, 'Q') + "\r\nSCROLL"
                                               << "" << true;
    QTest::newRow("keyword beyond 255 chars") << std::string(255, ' ') + "SCROLL\r\n"
                                              << "" << false;
}

void TestAppPlain::outcome() {
    QFETCH(std::string, bytes);
    QFETCH(QString, brand);
    QFETCH(bool, smooth);
    const SetupOutcome got = evaluateSetup(bytes);
    QCOMPARE(QString::fromStdString(got.brand), brand);
    QCOMPARE(got.smooth, smooth);
}

void TestAppPlain::splitterStopsAtEndMarkAcrossChunks() {
    std::vector<std::string> lines;
    SetupLineSplitter splitter([&](std::string_view l) { lines.emplace_back(l); });
    QVERIFY(splitter.feed("QL\r"));
    QVERIFY(splitter.feed("\nSCR"));
    QVERIFY(!splitter.feed("OLL\x1aTOR\r\n"));
    QVERIFY(!splitter.feed("HAV\r\n"));
    splitter.finish();
    QCOMPARE(lines, (std::vector<std::string>{"QL", "SCROLL"}));
}

void TestAppPlain::fileThatCannotBeOpened() {
    InTempDir dir;
    int calls = 0;
    QVERIFY(!readSetupFile([&](std::string_view) { ++calls; }));
    // Unreadable for root too is hard to make; a dangling link stands for it.
    QCOMPARE(::symlink("nowhere", kSetupFileName), 0);
    QVERIFY(!readSetupFile([&](std::string_view) { ++calls; }));
    QCOMPARE(calls, 0);
}

void TestAppPlain::directoryIsAnIoError() {
    InTempDir dir;
    QCOMPARE(::mkdir(kSetupFileName, 0755), 0);
    try {
        (void)readSetupFile([](std::string_view) {});
        QFAIL("reading a directory must raise");
    } catch (const SetupFileError& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("sysconf.dat: Is a directory"));
    }
}

void TestAppPlain::fifoDoesNotHang() {
    InTempDir dir;
    QCOMPARE(::mkfifo(kSetupFileName, 0644), 0);
    int calls = 0;
    QVERIFY(!readSetupFile([&](std::string_view) { ++calls; }));
    QCOMPARE(calls, 0);
}

void TestAppPlain::deviceCountsAsMissing() {
    InTempDir dir;
    QCOMPARE(::symlink("/dev/null", kSetupFileName), 0);
    int calls = 0;
    QVERIFY(!readSetupFile([&](std::string_view) { ++calls; }));
    QCOMPARE(calls, 0);
}

void TestAppPlain::fileIsReadLineByLine() {
    InTempDir dir;
    // Larger than one read, so lines cross chunk boundaries.
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        expected.push_back("line " + std::to_string(i));
        bytes += expected.back() + "\r\n";
    }
    dir.write(kSetupFileName, bytes + "\x1a" + "tail\r\n");
    std::vector<std::string> got;
    QVERIFY(readSetupFile([&](std::string_view l) { got.emplace_back(l); }));
    QCOMPARE(got, expected);
}

void TestAppPlain::steps_data() {
    QTest::addColumn<ScrollKey>("key");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<int>("from");
    QTest::addColumn<std::vector<int>>("expected");
    using K = ScrollKey;
    std::vector<int> pageDown(104);
    std::iota(pageDown.begin(), pageDown.end(), 0);
    for (auto& p : pageDown)
        p = 17 + 3 * (p + 1);

    QTest::newRow("smooth Home from 17")
        << K::Home << true << 17 << repeated({16, 14, 11, 7, 2}, 0, 30);
    QTest::newRow("smooth Page Down from 17") << K::PageDown << true << 17 << pageDown;
    QTest::newRow("smooth Down from 449") << K::Down << true << 449 << repeated({}, 450, 8);
    QTest::newRow("smooth Up from 5") << K::Up << true << 5 << repeated({3, 1}, 0, 8);
    QTest::newRow("smooth End from 0")
        << K::End << true << 0
        << repeated({1,   3,   6,   10,  15,  21,  28,  36,  45,  55,  66,  78,  91,  105, 120,
                     136, 153, 171, 190, 210, 231, 253, 276, 300, 325, 351, 378, 406, 435},
                    450, 30);
    QTest::newRow("smooth Page Up at 0") << K::PageUp << true << 0 << repeated({}, 0, 104);
    QTest::newRow("jump Page Down from 17") << K::PageDown << false << 17 << std::vector{329};
    QTest::newRow("jump Page Down from 329") << K::PageDown << false << 329 << std::vector{450};
    QTest::newRow("jump Page Up from 329") << K::PageUp << false << 329 << std::vector{17};
    QTest::newRow("jump Up from 10") << K::Up << false << 10 << std::vector{0};
    QTest::newRow("jump Down from 17") << K::Down << false << 17 << std::vector{33};
    QTest::newRow("jump Home") << K::Home << false << 300 << std::vector{0};
    QTest::newRow("jump End") << K::End << false << 17 << std::vector{450};
    QTest::newRow("jump End at 450") << K::End << false << 450 << std::vector{450};
    QTest::newRow("jump Home at 0") << K::Home << false << 0 << std::vector{0};
}

void TestAppPlain::steps() {
    QFETCH(ScrollKey, key);
    QFETCH(bool, smooth);
    QFETCH(int, from);
    QFETCH(std::vector<int>, expected);
    QCOMPARE(scrollSteps(key, smooth, from), expected);
}

void TestAppPlain::virtualKeys() {
    QCOMPARE(scrollKeyForVirtualKey(33), ScrollKey::PageUp);
    QCOMPARE(scrollKeyForVirtualKey(34), ScrollKey::PageDown);
    QCOMPARE(scrollKeyForVirtualKey(35), ScrollKey::End);
    QCOMPARE(scrollKeyForVirtualKey(36), ScrollKey::Home);
    QCOMPARE(scrollKeyForVirtualKey(38), ScrollKey::Up);
    QCOMPARE(scrollKeyForVirtualKey(40), ScrollKey::Down);
    QVERIFY(!scrollKeyForVirtualKey(37)); // Left
    QVERIFY(!scrollKeyForVirtualKey(39)); // Right
    QVERIFY(!scrollKeyForVirtualKey(9));  // Tab
}

void TestAppPlain::virtualTops_data() {
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("top");
    using F = Field;
    const std::pair<F, int> rows[] = {
        {F::LModel, 16},        {F::LSystem, 40},       {F::LMfgNumber, 64},
        {F::LMfgTime, 88},      {F::LSerNumber, 112},   {F::LFormat, 136},
        {F::LCPU, 16},          {F::LSpeed, 40},        {F::LRAM, 64},
        {F::LCacheMemory, 88},  {F::LDOSVer, 112},      {F::LBIOSType, 136},
        {F::LKeyboard, 184},    {F::LCaseType, 208},    {F::LMediaSelect, 232},
        {F::LScanner, 256},     {F::LRemote, 280},      {F::LVideoCard, 184},
        {F::LVideoMemory, 208}, {F::LSoundCard, 256},   {F::LSoundInt, 280},
        {F::LModem, 328},       {F::LModemPort, 352},   {F::LModemAddr, 376},
        {F::LModemInt, 400},    {F::LSerialPort1, 328}, {F::LSerialPort2, 352},
        {F::LSerialPort3, 376}, {F::LSerialPort4, 400}, {F::LTVCard, 448},
        {F::LRadioCard, 472},   {F::LNetworkCard, 496}, {F::LParPort1, 448},
        {F::LParPort2, 472},    {F::LParPort3, 496},    {F::LHardDrive, 544},
        {F::LHD1, 568},         {F::LHD2, 592},         {F::LHDType, 624},
        {F::LCyl, 648},         {F::LHD, 672},          {F::LPre, 696},
        {F::LLZ, 720},          {F::LSec, 744},         {F::LFloppy1, 544},
        {F::LFloppy2, 568},     {F::LCDRom1, 632},      {F::LCDRom2, 656},
        {F::LZip1, 720},        {F::LZip2, 744},
    };
    static_assert(std::size(rows) == kFieldCount);
    for (const auto& [field, top] : rows)
        QTest::newRow(fieldName(field).data()) << field << top;
}

void TestAppPlain::virtualTops() {
    QFETCH(Field, field);
    QFETCH(int, top);
    QCOMPARE(layout::virtualTop(field), top);
}

void TestAppPlain::tabOrderRunsPanelByPanel() {
    const auto order = layout::tabOrder();
    QCOMPARE(order.front(), Field::LModel);
    QCOMPARE(order[6], Field::LCPU);
    QCOMPARE(order[12], Field::LKeyboard);
    QCOMPARE(order[35], Field::LHardDrive);
    QCOMPARE(order[38], Field::LHDType);
    QCOMPARE(order.back(), Field::LZip2);
}

void TestAppPlain::everyCaptionLabelOnce() {
    std::vector<int> labels;
    for (const auto& panel : layout::kGroupPanels)
        for (const auto& row : panel.rows)
            if (row.label != 0)
                labels.push_back(row.label);
    std::sort(labels.begin(), labels.end());
    std::vector<int> all(48);
    std::iota(all.begin(), all.end(), 1);
    QCOMPARE(labels, all);
}

QTEST_APPLESS_MAIN(TestAppPlain)
#include "tst_plain.moc"
