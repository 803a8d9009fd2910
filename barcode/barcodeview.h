#pragma once

#include <QWidget>

#include <functional>

class BarcodeServer;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TFolderBrowser;

// The "Barcode Server" view: the folder and extension of the cut files, whether the server
// runs, its three buttons, and its two logs (barcodes received; server and cutter messages).
// The logs keep a bounded number of lines, however long the server runs.
class TBarcodeView : public QWidget {
public:
    static constexpr int LogLines = 1000;

    explicit TBarcodeView(QWidget* parent = nullptr);
    ~TBarcodeView() override;

    // The server this view drives; it follows the browser's folder and filter from now on.
    void SetServer(BarcodeServer* server);
    BarcodeServer* Server() const { return FServer; }
    TFolderBrowser* Browser() const { return FBrowser; }
    // The log captions from the language library's texts.
    void SetTexts(const std::function<QString(int)>& text);
    void SetLogLines(int lines);
    bool Online() const { return FOnline; }

    // The buttons' work; a click runs it after the click's own event.
    void btnBarcodeStartServerClick();
    void btnBarcodeStartCutterClick();
    void btnBarcodeSendFileClick();

    // The server was started or stopped here, or stopped by itself.
    std::function<void(bool online)> OnServerChange;

private:
    QWidget* CreateButtons();
    void ShowOnline(bool online);
    void Detach();

    BarcodeServer* FServer = nullptr;
    bool FOnline = false;
    bool FActing = false; // a button's work is under way
    TFolderBrowser* FBrowser;
    QLabel* imgBarcodeOnline;
    QLabel* imgBarcodeOffline;
    QPushButton* btnBarcodeStartServer;
    QPushButton* btnBarcodeStartCutter;
    QPushButton* btnBarcodeSendFile;
    QLabel* lblBarcodeBC;
    QPlainTextEdit* mBarcodeBC;
    QLabel* lblBarcodeEC;
    QPlainTextEdit* mBarcodeEC;
};
