#pragma once

#include <QString>

// The cutter's end of a device folder: the nodes "PIPE00" (replies, a socket), "PIPE01" and
// "PIPE03" (commands and plot data, FIFOs), "PIPE02" (status, a socket). The folder is made
// when missing; nodes of an earlier run are replaced, anything else in it is left alone.
class TUsbPipeNodes {
public:
    TUsbPipeNodes() = default;
    ~TUsbPipeNodes();
    TUsbPipeNodes(const TUsbPipeNodes&) = delete;
    TUsbPipeNodes& operator=(const TUsbPipeNodes&) = delete;

    bool Create(const QString& folder, QString* error);
    // Closes every descriptor and removes the nodes (and the folder, when this made it).
    void Remove();
    bool IsOpen() const { return FReplyListener >= 0; }
    QString Folder() const { return FFolder; }

    int ReplyListener() const { return FReplyListener; }
    int StatusListener() const { return FStatusListener; }
    int CommandFifo() const { return FCommandFifo; }
    int BulkFifo() const { return FBulkFifo; }
    // Bytes the program wrote that the cutter has not read yet.
    int Unread() const;

private:
    QString FFolder;
    bool FMadeFolder = false;
    int FReplyListener = -1;
    int FStatusListener = -1;
    int FCommandFifo = -1;
    int FBulkFifo = -1;
};
