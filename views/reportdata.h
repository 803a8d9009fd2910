#pragma once

#include <QString>

#include <functional>

class TMenuParameters;
class TVarnoCutter;

// Progress of a report reading: the percentage and the step under way.
using TReportProgress = std::function<void(int percent, const QString& status)>;

// Reads what the machine settings report needs as one operation on the link: the cutter's
// identification (left in the connection's members), the user menu added to items and
// dressed in English, and the memory image into buffer (count: in the capacity, out the words
// read). The link is closed afterwards. False when a request fails (the link is closed and
// its failure recorded) or when another operation is running (refused with errBusy; that
// operation's link is left alone).
bool ReadReportData(TVarnoCutter& cutter, TMenuParameters* items, quint16* buffer, int* count,
    const TReportProgress& progress = {});
