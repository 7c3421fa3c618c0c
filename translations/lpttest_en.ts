<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="nl">
<context>
    <name>NoPortText</name>
    <message>
        <source>Deze kernel (%1) kan geen parallelle poort aansturen: %2 is niet ingebouwd en ook geen module die hij kan laden. Er is een kernel met ondersteuning voor de parallelle poort nodig, of de virtuele poort (--virtual). `lptport doctor` zegt meer.</source>
        <translation>This kernel (%1) cannot drive a parallel port: %2 is neither built in nor a module it can load. A kernel with parallel-port support is needed, or the virtual port (--virtual). `lptport doctor` says more.</translation>
    </message>
    <message>
        <source>Er is geen parallelle poort: de module parport_pc is niet geladen (%1). `lptport doctor` zegt meer.</source>
        <translation>No parallel port is listed: the parport_pc module is not loaded (%1). `lptport doctor` says more.</translation>
    </message>
    <message>
        <source>De firmware meldt een parallelle poort op %1, maar geen stuurprogramma nam hem: laad parport_pc (%2). `lptport doctor` zegt meer.</source>
        <translation>The firmware lists a parallel port at %1, but no driver took it: load parport_pc (%2). `lptport doctor` says more.</translation>
    </message>
    <message>
        <source>Een PCI-kaart met parallelle poort (%1) heeft geen stuurprogramma en dus geen /dev/parportN; de poort zit waarschijnlijk op %2. `lptport doctor` zegt meer.</source>
        <translation>A PCI parallel port card (%1) has no driver, so it has no /dev/parportN; its port is likely at %2. `lptport doctor` says more.</translation>
    </message>
    <message>
        <source>Een PCI-kaart met parallelle poort (%1) is onbruikbaar: de firmware gaf hem geen I/O-adressen. `lptport doctor` zegt meer.</source>
        <translation>A PCI parallel port card (%1) cannot be used: the firmware gave it no I/O addresses. `lptport doctor` says more.</translation>
    </message>
    <message>
        <source>De enige parallelle poort is een USB-printeradapter (%1, %2): die kan printen, maar heeft geen pinnen om te sturen of te lezen; dit programma heeft een poort op het moederbord of een PCI/PCIe-kaart nodig. `lptport doctor` zegt meer.</source>
        <translation>The only parallel port is a USB printer adapter (%1, %2): it can print, but has no pins to drive or read; this tool needs a port on the motherboard or a PCI/PCIe card. `lptport doctor` says more.</translation>
    </message>
    <message>
        <source>Er is geen parallelle poort: de stuurprogramma&apos;s zijn geladen, maar firmware noch PCI-kaart toont er een. `lptport doctor` zegt meer.</source>
        <translation>No parallel port is listed: the drivers are loaded, but neither the firmware nor a PCI card shows one. `lptport doctor` says more.</translation>
    </message>
    <message>
        <source>%1 heeft geen bestand in /dev: laad de module ppdev (%2). `lptport doctor` zegt meer.</source>
        <translation>%1 has no /dev file: load the ppdev module (%2). `lptport doctor` says more.</translation>
    </message>
    <message>
        <source>%1 is niet toegankelijk: voeg uw gebruiker toe aan groep lp (sudo usermod -aG lp $USER) en meld opnieuw aan.</source>
        <translation>%1 is not accessible: add your user to group lp (sudo usermod -aG lp $USER) and log in again.</translation>
    </message>
    <message>
        <source>%1 is niet toegankelijk: uw gebruiker is lid van groep lp, maar deze aanmelding nog niet; meld af en opnieuw aan.</source>
        <translation>%1 is not accessible: your user is in group lp, but this login is not; log out and in again.</translation>
    </message>
    <message>
        <source>%1 is in gebruik door een ander programma (%2).</source>
        <translation>%1 is held by another program (%2).</translation>
    </message>
    <message>
        <source>Er is geen parallelle poort op %1. `lptport doctor` zegt meer.</source>
        <translation>There is no parallel port at %1. `lptport doctor` says more.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>LPT Poort Test Programma (Met IO.DLL Driver)</source>
        <translation>LPT Port Test Program (With IO.DLL Driver)</translation>
    </message>
    <message>
        <source>LPT Poort 1 ($378)</source>
        <translation>LPT Port 1 ($378)</translation>
    </message>
    <message>
        <source>Poort:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Bit 0..7</source>
        <translation>Bit 0..7</translation>
    </message>
    <message>
        <source>Bit</source>
        <translation>Bit</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Aansturen PC-&gt;LPT: 5 volt op uitgang</source>
        <translation>Driving PC-&gt;LPT: 5 volts on output</translation>
    </message>
    <message>
        <source>Data: $378  (Uit: Control, Bit 5(6) Laag / In: Control, Bit 5(6) Hoog)  </source>
        <translation>Data: $378  (Out: Control, Bit 5(6) Low / In: Control, Bit 5(6) High)  </translation>
    </message>
    <message>
        <source>Status: $379 (In)</source>
        <translation>Status: $379 (In)</translation>
    </message>
    <message>
        <source>Control: $37A (Uit)</source>
        <translation>Control: $37A (Out)</translation>
    </message>
    <message>
        <source>Aansturen LPT-&gt; PC: Lijn naar GND schakelen</source>
        <translation>Driving LPT-&gt;PC: switch the line to GND</translation>
    </message>
    <message>
        <source>Verbinding open: Hoog (1)</source>
        <translation>Connection open: High (1)</translation>
    </message>
    <message>
        <source>Verbinding naar GND: Laag (0)</source>
        <translation>Connection to GND: Low (0)</translation>
    </message>
    <message>
        <source>Data naar Poort</source>
        <translation>Data to Port</translation>
    </message>
    <message>
        <source>Set Bit nummer:</source>
        <translation>Set Bit number:</translation>
    </message>
    <message>
        <source>Clr Bit nummer:</source>
        <translation>Clr Bit number:</translation>
    </message>
    <message>
        <source>NotPortBit</source>
        <translation>NotPortBit</translation>
    </message>
    <message>
        <source>GetPortBit</source>
        <translation>GetPortBit</translation>
    </message>
    <message>
        <source>RightPortShift</source>
        <translation>RightPortShift</translation>
    </message>
    <message>
        <source>Poort Uitlezen</source>
        <translation>Read Port</translation>
    </message>
    <message>
        <source>Data decimaal (Poort Uitlezen)</source>
        <translation>Data decimal (Read Port)</translation>
    </message>
    <message>
        <source>LeftPortShift</source>
        <translation>LeftPortShift</translation>
    </message>
    <message>
        <source>Data binair (Poort Uitlezen)</source>
        <translation>Data binary (Read Port)</translation>
    </message>
    <message>
        <source>Pinnen</source>
        <translation>Pins</translation>
    </message>
</context>
<context>
    <name>lpt::ui::PinWords</name>
    <message>
        <source>Uit</source>
        <translation>Out</translation>
    </message>
    <message>
        <source>In</source>
        <translation>In</translation>
    </message>
    <message>
        <source>Hoog</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Laag</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>, massa</source>
        <translation>, ground</translation>
    </message>
    <message>
        <source>, onbekend</source>
        <translation>, unknown</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>GND</source>
        <translation>GND</translation>
    </message>
    <message>
        <source>Massa (GND): geen niveau om te lezen of te sturen.</source>
        <translation>Ground (GND): no level to read or drive.</translation>
    </message>
    <message>
        <source>Ingang: de poort leest deze lijn in het statusregister en kan hem niet sturen.</source>
        <translation>Input: the port reads this line in the status register and cannot drive it.</translation>
    </message>
    <message>
        <source>Uitgang: klik of druk op spatie om het niveau om te zetten.
De kernel geeft de controllijnen terug zoals ze het laatst geschreven zijn, niet zoals ze op de draad staan; daarom dienen ze hier niet als ingang.</source>
        <translation>Output: click or press Space to toggle its level.
The kernel reports the control lines as last written, not as they are on the wire; so here they do not serve as inputs.</translation>
    </message>
    <message>
        <source>Ingang: de datalijnen zijn ingangen zolang bit 5 van het controlregister 1 is. Maak dat bit 0 om ze te sturen.</source>
        <translation>Input: the data lines are inputs while bit 5 of the control register is 1. Make that bit 0 to drive them.</translation>
    </message>
    <message>
        <source>Uitgang: klik of druk op spatie om het niveau om te zetten.
De datalijnen worden ingangen als bit 5 van het controlregister 1 is.</source>
        <translation>Output: click or press Space to toggle its level.
The data lines become inputs when bit 5 of the control register is 1.</translation>
    </message>
</context>
<context>
    <name>lpt::ui::ConnectorWindow</name>
    <message>
        <source>IRQ onbekend</source>
        <translation>IRQ unknown</translation>
    </message>
    <message>
        <source>geen IRQ</source>
        <translation>no IRQ</translation>
    </message>
    <message>
        <source>Zonder IRQ zijn onderbrekingen niet te zien. Geef de poort een IRQ in het BIOS of met de optie irq= van parport_pc.</source>
        <translation>Without an IRQ, interrupts cannot be seen. Give the port an IRQ in the BIOS setup or with parport_pc&apos;s irq= option.</translation>
    </message>
    <message>
        <source>IRQ %1</source>
        <translation>IRQ %1</translation>
    </message>
    <message>
        <source>IRQ %1 · 1 onderbreking</source>
        <translation>IRQ %1 · 1 interrupt</translation>
    </message>
    <message>
        <source>IRQ %1 · %2 onderbrekingen</source>
        <translation>IRQ %1 · %2 interrupts</translation>
    </message>
    <message>
        <source>Onderbrekingen op deze IRQ-lijn sinds dit venster de poort toont, zoals de kernel ze telt; ze lopen op zolang Live aan is.</source>
        <translation>Interrupts on this IRQ line since this window began showing the port, as the kernel counts them; the count goes up while Live is on.</translation>
    </message>
    <message>
        <source>IRQ</source>
        <translation>IRQ</translation>
    </message>
    <message>
        <source>in orde</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>blijft hoog</source>
        <translation>stuck high</translation>
    </message>
    <message>
        <source>blijft laag</source>
        <translation>stuck low</translation>
    </message>
    <message>
        <source>omgekeerd</source>
        <translation>inverted</translation>
    </message>
    <message>
        <source>volgt %1</source>
        <translation>follows %1 instead</translation>
    </message>
    <message>
        <source>kortgesloten met %1</source>
        <translation>shorted to %1</translation>
    </message>
    <message>
        <source>geen verbinding</source>
        <translation>no connection</translation>
    </message>
    <message>
        <source>onregelmatig</source>
        <translation>erratic</translation>
    </message>
    <message>
        <source>: FOUT, </source>
        <translation>: FAULT, </translation>
    </message>
    <message>
        <source>1 paar</source>
        <translation>1 pair</translation>
    </message>
    <message>
        <source>%1 paren</source>
        <translation>%1 pairs</translation>
    </message>
    <message>
        <source>Geen stekker gevonden: geen ingang volgde een uitgang.</source>
        <translation>No plug found: no input followed an output.</translation>
    </message>
    <message>
        <source>Zelftest geslaagd: het paar is in orde.</source>
        <translation>Self-test passed: the pair is ok.</translation>
    </message>
    <message>
        <source>Zelftest geslaagd: alle %1 in orde.</source>
        <translation>Self-test passed: all %1 ok.</translation>
    </message>
    <message>
        <source>Zelftest mislukt: %1 van %2 fout.</source>
        <translation>Self-test failed: %1 of %2 faulty.</translation>
    </message>
    <message>
        <source>standaard</source>
        <translation>standard</translation>
    </message>
    <message>
        <source>Poort:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Poort</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>Signaalpinnen</source>
        <translation>Signal pins</translation>
    </message>
    <message>
        <source>Pin</source>
        <translation>Pin</translation>
    </message>
    <message>
        <source>Signaal</source>
        <translation>Signal</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Bit</source>
        <translation>Bit</translation>
    </message>
    <message>
        <source>Richting</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>Niveau</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Zelftest</source>
        <translation>Self-test</translation>
    </message>
    <message>
        <source>Test de poort met een lusstekker: zet elke uitgang hoog en laag en kijkt of de ingangen volgen.
Zonder bedrading in het veld: de standaardstekker %1.
De registers staan daarna weer zoals ze waren.</source>
        <translation>Tests the port through a loopback plug: sets each output high and low and checks that the inputs follow.
With no wiring in the field: the standard plug, %1.
Afterwards the registers are as they were.</translation>
    </message>
    <message>
        <source>Bedrading:</source>
        <translation>Wiring:</translation>
    </message>
    <message>
        <source>Bedrading voor de zelftest</source>
        <translation>Wiring for the self-test</translation>
    </message>
    <message>
        <source>standaard, of bijv. 2-15,3-13</source>
        <translation>standard, or e.g. 2-15,3-13</translation>
    </message>
    <message>
        <source>Paren pinnummers zoals op de connector, de uitgang eerst: 2-15,3-13,1-9.
Leeg of &quot;standaard&quot;: %1.</source>
        <translation>Pairs of pin numbers as on the connector, the output first: 2-15,3-13,1-9.
Empty or &quot;standard&quot;: %1.</translation>
    </message>
    <message>
        <source>Uitkomst van de zelftest</source>
        <translation>Self-test results</translation>
    </message>
    <message>
        <source>Geen poort om te lezen.</source>
        <translation>No port to read.</translation>
    </message>
    <message>
        <source>Pinnen van de poort</source>
        <translation>Port pins</translation>
    </message>
    <message>
        <source>De poort is in gebruik door een ander programma; lezen wacht tot hij vrij is.</source>
        <translation>The port is in use by another program; reading waits until it is free.</translation>
    </message>
    <message>
        <source>De poort is in gebruik door een ander programma (%1); lezen wacht tot hij vrij is.</source>
        <translation>The port is in use by another program (%1); reading waits until it is free.</translation>
    </message>
    <message>
        <source>Lezen mislukt. Zet Live aan om opnieuw te lezen.</source>
        <translation>Reading failed. Tick Live to read again.</translation>
    </message>
    <message>
        <source>Leest de poort ongeveer %1 keer per seconde zolang dit venster open is.
Let op: op sommige hardware wist het lezen van het statusregister een vastgehouden acknowledge (nAck).</source>
        <translation>Reads the port about %1 times a second while this window is open.
Note: on some hardware, reading the status register clears a latched acknowledge (nAck).</translation>
    </message>
    <message>
        <source>Ingangen, laatste %1 seconden:</source>
        <translation>Inputs, last %1 seconds:</translation>
    </message>
    <message>
        <source>Dit spoor toont de metingen van dit venster, ongeveer %1 per seconde. &quot;lptport record&quot; meet veel sneller.</source>
        <translation>This trace shows this window&apos;s readings, about %1 a second. &quot;lptport record&quot; samples far faster.</translation>
    </message>
</context>
<context>
    <name>lpt::ui::PinWidget</name>
    <message>
        <source>Pin %1</source>
        <translation>Pin %1</translation>
    </message>
    <message>
        <source>, fout bij zelftest</source>
        <translation>, failed the self-test</translation>
    </message>
    <message>
        <source>Pin %1: %2</source>
        <translation>Pin %1: %2</translation>
    </message>
    <message>
        <source> (%1 bit %2%3)</source>
        <translation> (%1 bit %2%3)</translation>
    </message>
    <message>
        <source>, omgekeerd op de connector</source>
        <translation>, inverted at the connector</translation>
    </message>
    <message>
        <source>Fout bij de laatste zelftest: zie de lijst met paren.</source>
        <translation>Failed the last self-test: see the list of pairs.</translation>
    </message>
    <message>
        <source>Klik om de ingang laag te houden of los te laten, zoals een apparaat aan de connector: de poort wordt met andere programma&apos;s gedeeld.</source>
        <translation>Click to hold the input low or let it go, as a device on the connector would: the port is shared with other programs.</translation>
    </message>
</context>
<context>
    <name>lpt::ui::PortSession</name>
    <message>
        <source> - virtuele poort, geen hardware</source>
        <translation> - virtual port, no hardware</translation>
    </message>
</context>
<context>
    <name>lpt::ui::SocketView</name>
    <message>
        <source>Connector</source>
        <translation>Connector</translation>
    </message>
    <message>
        <source>De 25-polige aansluiting aan de achterkant van de pc: pinnen 1 tot 13 boven, van rechts naar links; 14 tot 25 onder.</source>
        <translation>The 25-pin socket at the back of the PC: pins 1 to 13 above, from right to left; 14 to 25 below.</translation>
    </message>
    <message>
        <source>Massa (GND)</source>
        <translation>Ground (GND)</translation>
    </message>
    <message>
        <source>Uitgang (klik: omzetten)</source>
        <translation>Output (click: toggle)</translation>
    </message>
    <message>
        <source>Ingang</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Fout bij zelftest</source>
        <translation>Failed the self-test</translation>
    </message>
</context>
<context>
    <name>lpt::ui::TraceView</name>
    <message>
        <source>Spoor van de ingangen</source>
        <translation>Trace of the inputs</translation>
    </message>
    <message>
        <source>nu</source>
        <translation>now</translation>
    </message>
</context>
</TS>
