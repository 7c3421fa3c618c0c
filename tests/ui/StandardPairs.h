#pragma once

#include <QStringList>

namespace lpt::test {

// The standard plug's pairs, as the self-test's results list names them.
inline const QStringList kStandardPairs = {
    "pin 2 (D0) -> pin 15 (nError)", "pin 3 (D1) -> pin 13 (Select)",
    "pin 4 (D2) -> pin 12 (PError)", "pin 5 (D3) -> pin 10 (nAck)", "pin 6 (D4) -> pin 11 (Busy)"};

// The standard pairs with these verdicts, in order.
inline QStringList StandardRows(const QStringList& verdicts) {
    QStringList rows;
    for (qsizetype i = 0; i < kStandardPairs.size(); ++i)
        rows << kStandardPairs[i] + ": " + verdicts[i];
    return rows;
}

} // namespace lpt::test
