/*
 * Turns a doctor::Reason into the Dutch sentence shown to the user. The cause picks the sentence,
 * and the reason's args and mend fill its places; what each arg means depends on the cause. Causes
 * with a text of their own return from inside the switch, while the rest reach the doctor's
 * English wording at the end.
 */
#include "NoPortText.h"

namespace lpt::ui {

QString NoPortText::of(const doctor::Reason& reason) {
    using doctor::Cause;
    // An index past the end gives an empty string, so a reason with too few args leaves a gap in
    // the sentence instead of reading outside args.
    const auto arg = [&](std::size_t i) {
        return QString::fromStdString(i < reason.args.size() ? reason.args[i] : std::string{});
    };
    const QString mend = QString::fromStdString(reason.mend);
    switch (reason.cause) {
    // An empty string, not a sentence saying that all is well.
    case Cause::None:
        return {};
    case Cause::NoDrivers:
        return tr("Er is geen parallelle poort: de module parport_pc is niet geladen (%1). "
                  "`lptport doctor` zegt meer.")
            .arg(mend);
    case Cause::FirmwarePort:
        // Both values go into one arg() call, which fills the places in a single pass; with
        // chained calls, a %2 inside the first value would be replaced too.
        return tr("De firmware meldt een parallelle poort op %1, maar geen stuurprogramma nam "
                  "hem: laad parport_pc (%2). `lptport doctor` zegt meer.")
            .arg(arg(0), mend);
    case Cause::CardWithoutDriver:
        return tr("Een PCI-kaart met parallelle poort (%1) heeft geen stuurprogramma en dus geen "
                  "/dev/parportN; de poort zit waarschijnlijk op %2. `lptport doctor` zegt meer.")
            .arg(arg(0), arg(1));
    case Cause::CardUnassigned:
        return tr("Een PCI-kaart met parallelle poort (%1) is onbruikbaar: de firmware gaf hem "
                  "geen I/O-adressen. `lptport doctor` zegt meer.")
            .arg(arg(0));
    case Cause::UsbAdapterOnly:
        return tr("De enige parallelle poort is een USB-printeradapter (%1, %2): die kan printen, "
                  "maar heeft geen pinnen om te sturen of te lezen; dit programma heeft een poort "
                  "op het moederbord of een PCI/PCIe-kaart nodig. `lptport doctor` zegt meer.")
            .arg(arg(0), arg(1));
    case Cause::NoPort:
        return tr("Er is geen parallelle poort: de stuurprogramma's zijn geladen, maar firmware "
                  "noch PCI-kaart toont er een. `lptport doctor` zegt meer.");
    case Cause::NoKernelSupport:
        return tr("Deze kernel (%1) kan geen parallelle poort aansturen: %2 is niet ingebouwd en "
                  "ook geen module die hij kan laden. Er is een kernel met ondersteuning voor de "
                  "parallelle poort nodig, of de virtuele poort (--virtual). `lptport doctor` "
                  "zegt meer.")
            .arg(arg(0), arg(1));
    case Cause::NoDevice:
        return tr("%1 heeft geen bestand in /dev: laad de module ppdev (%2). `lptport doctor` "
                  "zegt meer.")
            .arg(arg(0), mend);
    case Cause::NotAccessible:
        return tr("%1 is niet toegankelijk: voeg uw gebruiker toe aan groep lp (sudo usermod -aG "
                  "lp $USER) en meld opnieuw aan.")
            .arg(arg(0));
    // Groups are taken on at login, so a user already added to lp needs a new session, not another
    // usermod.
    case Cause::NotInLogin:
        return tr("%1 is niet toegankelijk: uw gebruiker is lid van groep lp, maar deze "
                  "aanmelding nog niet; meld af en opnieuw aan.")
            .arg(arg(0));
    case Cause::Held:
        // Args "/dev/parport0" and "x" give "/dev/parport0 is in gebruik door een ander programma
        // (x)."; without the second, the brackets stay empty.
        return tr("%1 is in gebruik door een ander programma (%2).").arg(arg(0), arg(1));
    case Cause::NoPortAt:
        return tr("Er is geen parallelle poort op %1. `lptport doctor` zegt meer.").arg(arg(0));
    case Cause::Other:
        // Leaves the switch for the fallback below, where a cause without a case would also end
        // up.
        break;
    }
    // Words from the system (an error's text): as the port layer has them.
    return QString::fromStdString(doctor::English(reason));
}

} // namespace lpt::ui
