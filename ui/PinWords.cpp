/*
 * Makes texts from a pin's fixed data and its current PinState, and keeps nothing between calls.
 * Translated words pass through Tr at the moment of the call, so a text already handed out stays
 * in its old language until it is asked for again. PinDescription joins the name, direction and
 * level from the small functions; PinExplanation chooses by register first and by state only for
 * the data lines.
 */
#include "PinWords.h"

#include "Conversions.h"

#include <QCoreApplication>

namespace lpt::ui {

using connector::Direction;
using connector::Pin;
using connector::Register;

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks. Those only mark a literal for the
// translation tools; the lookup happens here, and gives the source text back when it finds
// nothing.
QString Tr(const char* text) {
    return QCoreApplication::translate("lpt::ui::PinWords", text);
}

} // namespace

QString SignalName(const Pin& pin) {
    // The length is passed along, so the name needs no closing zero.
    return QString::fromLatin1(pin.signal.data(), qsizetype(pin.signal.size()));
}

QString DirectionText(Direction direction) {
    return direction == Direction::Out ? Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", "Uit"))
                                       : Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", "In"));
}

QString LevelText(bool high) {
    return high ? Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", "Hoog"))
                : Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", "Laag"));
}

QString PinDescription(const Pin& pin, const PinState& state) {
    const QString signal = SignalName(pin);
    // Ground comes first, because it has no level whatever the state says; then unknown, because
    // direction and level mean nothing until they are read.
    if (pin.ground())
        return signal + Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", ", massa"));
    if (!state.known)
        return signal + Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", ", onbekend"));
    return QStringLiteral("%1, %2, %3")
        .arg(signal, DirectionText(state.direction), LevelText(state.high));
}

QString RegisterName(Register reg) {
    switch (reg) {
    case Register::Data:
        return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", "Data"));
    case Register::Status:
        return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", "Status"));
    case Register::Control:
        return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", "Control"));
    // Ground shares the last return with values outside the enumeration. Without a default label a
    // compiler can warn when a register is added but not handled.
    case Register::Ground:
        break;
    }
    return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords", "GND"));
}

// With base $0378 a status pin, at offset 1, gives "$0379".
QString RegisterAddressText(std::int32_t base, const Pin& pin) {
    return QString::fromStdString(
        HexAddress(static_cast<std::uint32_t>(base + connector::Offset(pin.reg))));
}

// For ground, status and control the register alone settles the text; only the data lines can go
// both ways.
QString PinExplanation(const Pin& pin, const PinState& state) {
    switch (pin.reg) {
    case Register::Ground:
        return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords",
                                    "Massa (GND): geen niveau om te lezen of te sturen."));
    case Register::Status:
        return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords",
                                    "Ingang: de poort leest deze lijn in het statusregister "
                                    "en kan hem niet sturen."));
    case Register::Control:
        return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords",
                                    "Uitgang: klik of druk op spatie om het niveau om te "
                                    "zetten.\nDe kernel geeft de controllijnen terug zoals ze "
                                    "het laatst geschreven zijn, niet zoals ze op de draad "
                                    "staan; daarom dienen ze hier niet als ingang."));
    case Register::Data:
        break;
    }
    // A data pin whose state is unknown gets the output text below, as only a known input is
    // explained as one.
    if (state.known && state.direction == Direction::In)
        return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords",
                                    "Ingang: de datalijnen zijn ingangen zolang bit 5 van het "
                                    "controlregister 1 is. Maak dat bit 0 om ze te sturen."));
    return Tr(QT_TRANSLATE_NOOP("lpt::ui::PinWords",
                                "Uitgang: klik of druk op spatie om het niveau om te zetten.\n"
                                "De datalijnen worden ingangen als bit 5 van het "
                                "controlregister 1 is."));
}

} // namespace lpt::ui
