#pragma once

#include <QScrollArea>

#include <functional>

class QGridLayout;
class QLabel;
class QToolButton;
class TViewHost;

// The "Info" view: who the cutter is (model, firmware, serial number in the service view), the
// tool with its velocity, pressure and offset, the active configuration, the emulation and the
// loaded media's size. Each load reads everything afresh.
class TInfoView : public QScrollArea {
    Q_OBJECT
public:
    explicit TInfoView(QWidget* parent = nullptr);

    // Opens the link, reads and closes it; false at the first failed request (labels filled
    // so far keep their texts).
    bool LoadInfo(TViewHost& host);

    QLabel* Label(const char* name) const;
    QToolButton* ModifySettings() const { return tbbModifySettings; }
    // The active configuration shown, 0 before a load found one.
    int ActiveConfiguration() const { return FActiveConfiguration; }
    // Media size of the last load, 0.1 mm.
    int MediaLength() const { return FMediaLength; }
    int MediaWidth() const { return FMediaWidth; }

    // A media size in millimetres (no decimals) or inches (one decimal) with its unit.
    static QString MediaSizeText(int tenthsOfMm, bool metric, bool thousands);

    struct TSerial {
        int High = 0;
        int Low = 0;
    };
    // The serial number as the memory read reports it: "(" then three 4-digit hexadecimal words.
    static TSerial SerialFromMemoryReply(const QByteArray& reply);
    // The serial number as a SERIAL_NUMBER item shows it: six digits, a separator, the rest.
    static TSerial SerialFromText(const QString& text);
    static QString SerialText(const TSerial& serial);

    // "Modify Settings" was pressed; the argument is the configuration shown.
    std::function<void(int configuration)> OnModifySettings;

private:
    bool ReadInfo(TViewHost& host);
    void ShowTool(TViewHost& host);
    void ShowActiveUser(TViewHost& host);
    bool ShowMedia(TViewHost& host);
    bool ShowSerialNumber(TViewHost& host);
    bool RestoreEmulation(TViewHost& host);
    void DisableRow(QLabel* caption, QLabel* value, const QString& captionText);
    QLabel* AddRow(int row, const char* captionName, const QString& caption, const char* valueName);

    QGridLayout* FGrid = nullptr;
    QLabel* lblCutter = nullptr;
    QLabel* lblWidth = nullptr;
    QLabel* lblLength = nullptr;
    QLabel* lblTool = nullptr;
    QLabel* ImageCurrentTool = nullptr;
    QLabel* lblVel = nullptr;
    QLabel* lblPress = nullptr;
    QLabel* lblOff = nullptr;
    QLabel* lblUser = nullptr;
    QLabel* lblLanguage = nullptr;
    QLabel* lblRom = nullptr;
    QLabel* lblSnl = nullptr;
    QToolButton* tbbModifySettings = nullptr;
    int FActiveConfiguration = 0;
    int FMediaLength = 0;
    int FMediaWidth = 0;
};
