<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Dialog_Tariff</name>
    <message>
        <source>Average power</source>
        <translation>Mittlere Leistung</translation>
    </message>
    <message>
        <source>Volume flow</source>
        <translation>Volumenstrom</translation>
    </message>
    <message>
        <source>Inlet temperature</source>
        <translation>Vorlauftemperatur</translation>
    </message>
    <message>
        <source>Outlet temperature</source>
        <translation>Rücklauftemperatur</translation>
    </message>
    <message>
        <source>Temperature difference</source>
        <translation>Temperaturdifferenz</translation>
    </message>
    <message>
        <source>Start/Stop time</source>
        <translation>Start-/Stoppzeit</translation>
    </message>
    <message>
        <source>is greater than</source>
        <translation>ist größer als</translation>
    </message>
    <message>
        <source>is lower or equall to</source>
        <translation>ist kleiner oder gleich</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value.</source>
        <translation>&apos;%1&apos; ist keine gültige Gleitkommazahl.</translation>
    </message>
    <message>
        <source>Set tariff parameters</source>
        <translation>Tarifparameter setzen</translation>
    </message>
    <message>
        <source>Enable tariff function on meter</source>
        <translation>Tariffunktion im Zähler einschalten</translation>
    </message>
    <message>
        <source>Condition</source>
        <translation>Bedingung</translation>
    </message>
    <message>
        <source>The value may differ slightly from the programmed as the meter operates with an internal data format...</source>
        <translation>Der Wert kann leicht vom programmierten abweichen, da der Zähler mit einem internen Datenformat arbeitet...</translation>
    </message>
    <message>
        <source>Save changes to protocol</source>
        <translation>Änderungen im Protokoll speichern</translation>
    </message>
    <message>
        <source>Open the protocol file</source>
        <translation>Protokolldatei öffnen</translation>
    </message>
    <message>
        <source>Tariff Logic</source>
        <translation>Tariflogik</translation>
    </message>
    <message>
        <source>Tariff Off</source>
        <translation>Tarif aus</translation>
    </message>
    <message>
        <source>Condition Tariff On</source>
        <translation>Bedingungstarif ein</translation>
    </message>
    <message>
        <source>Bonus / Malus Tariff On</source>
        <translation>Bonus-/Malus-Tarif ein</translation>
    </message>
    <message>
        <source>Condition Tariff</source>
        <translation>Bedingungstarif</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>Bonus / Malus Tariff</source>
        <translation>Bonus-/Malus-Tarif</translation>
    </message>
    <message>
        <source>Temperature Limit [C]</source>
        <translation>Temperaturgrenze [C]</translation>
    </message>
    <message>
        <source>Bonus / Malus tariff is available only for Brisca E (New Version with FW2).</source>
        <translation>Der Bonus-/Malus-Tarif ist nur für Brisca E (neue Version mit FW2) verfügbar.</translation>
    </message>
    <message>
        <source>Bonus / Malus Tariff Password</source>
        <translation>Passwort des Bonus-/Malus-Tarifs</translation>
    </message>
    <message>
        <source>Password (hex)</source>
        <translation>Passwort (hex)</translation>
    </message>
    <message>
        <source>Bonus / Malus password is required if it already differs from default manufacturer value (0). If it is not set, the value you enter here will be used as a new password.</source>
        <translation>Das Bonus-/Malus-Passwort ist nötig, wenn es schon vom Herstellerwert (0) abweicht. Ist es nicht gesetzt, wird der hier eingegebene Wert das neue Passwort.</translation>
    </message>
    <message>
        <source>Warning: Password can be set only once. If it already differs from the default manufacturer value (0) you will not be able to change it again.</source>
        <translation>Warnung: Das Passwort kann nur einmal gesetzt werden. Weicht es schon vom Herstellerwert (0) ab, können Sie es nicht mehr ändern.</translation>
    </message>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Tariff bonus / malus activated, cannot be deactivated</source>
        <translation>Bonus-/Malus-Tarif aktiviert, kann nicht abgeschaltet werden</translation>
    </message>
    <message>
        <source>Invalid entry</source>
        <translation>Ungültige Eingabe</translation>
    </message>
</context>
<context>
    <name>Dialog_TavikLume_Configuration</name>
    <message>
        <source>Warm Water</source>
        <translation>Warmwasser</translation>
    </message>
    <message>
        <source>Water</source>
        <translation>Wasser</translation>
    </message>
    <message>
        <source>Cold Water</source>
        <translation>Kaltwasser</translation>
    </message>
</context>
<context>
    <name>Dialog_Telegram_TavikLume</name>
    <message>
        <source>Select readout telegrams</source>
        <translation>Auslesetelegramme auswählen</translation>
    </message>
    <message>
        <source>Readout telegrams</source>
        <translation>Auslesetelegramme</translation>
    </message>
    <message>
        <source>Standard Telegram</source>
        <translation>Standardtelegramm</translation>
    </message>
    <message>
        <source>Statistic Telegram</source>
        <translation>Statistiktelegramm</translation>
    </message>
    <message>
        <source>All (Standard, Statistic, Fixed Data, All Historical Data)</source>
        <translation>Alle (Standard, Statistik, Festdaten, alle historischen Daten)</translation>
    </message>
    <message>
        <source>Standard Telegram + Fixed Data</source>
        <translation>Standardtelegramm + Festdaten</translation>
    </message>
    <message>
        <source>Standard Telegram + All historical data </source>
        <translation>Standardtelegramm + alle historischen Daten </translation>
    </message>
    <message>
        <source>Standard Telegram + Last Month Telegram</source>
        <translation>Standardtelegramm + Vormonatstelegramm</translation>
    </message>
    <message>
        <source>Standard Telegram + Statistic telegram</source>
        <translation>Standardtelegramm + Statistiktelegramm</translation>
    </message>
    <message>
        <source>Test  telegram</source>
        <translation>Testtelegramm</translation>
    </message>
</context>
<context>
    <name>Form_Browse</name>
    <message>
        <source>Number of detected meters :</source>
        <translation>Anzahl gefundener Zähler :</translation>
    </message>
    <message>
        <source>No meter was detected.</source>
        <translation>Es wurde kein Zähler gefunden.</translation>
    </message>
</context>
<context>
    <name>Form_Main</name>
    <message>
        <source>Application is already running.</source>
        <translation>Die Anwendung läuft bereits.</translation>
    </message>
</context>
<context>
    <name>TDailyChart</name>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Save as PNG...</source>
        <translation>Als PNG speichern...</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Energy</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG-Bild (*.png)</translation>
    </message>
    <message>
        <source>The image could not be saved.</source>
        <translation>Das Bild konnte nicht gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>TDiSetPulIn</name>
    <message>
        <source>Counter 1</source>
        <translation>Zähler 1</translation>
    </message>
    <message>
        <source>Counter 2</source>
        <translation>Zähler 2</translation>
    </message>
    <message>
        <source>Counter 1 visible on the MBus</source>
        <translation>Zähler 1 am MBus sichtbar</translation>
    </message>
    <message>
        <source>Counter 2 visible on the MBus</source>
        <translation>Zähler 2 am MBus sichtbar</translation>
    </message>
    <message>
        <source>Counter 1 - change values</source>
        <translation>Zähler 1 - Werte ändern</translation>
    </message>
    <message>
        <source>Counter 2 - change values</source>
        <translation>Zähler 2 - Werte ändern</translation>
    </message>
    <message>
        <source>Set pulse input params</source>
        <translation>Impulseingänge einstellen</translation>
    </message>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>MBus Address</source>
        <translation>MBus-Adresse</translation>
    </message>
    <message>
        <source>Fabrication Number</source>
        <translation>Fabrikationsnummer</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Number of decimal digits</source>
        <translation>Anzahl der Nachkommastellen</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Zählerstand</translation>
    </message>
    <message>
        <source>Pulse value</source>
        <translation>Impulswert</translation>
    </message>
    <message>
        <source>The meter ID must be a number of up to 8 digits.</source>
        <translation>Die Zähler-ID muss eine Zahl mit höchstens 8 Stellen sein.</translation>
    </message>
    <message>
        <source>The fabrication number must be a number of up to 8 digits.</source>
        <translation>Die Fabrikationsnummer muss eine Zahl mit höchstens 8 Stellen sein.</translation>
    </message>
    <message>
        <source>The index is not a number.</source>
        <translation>Der Zählerstand ist keine Zahl.</translation>
    </message>
</context>
<context>
    <name>TDialogAbout</name>
    <message>
        <source>Maintenance tool for meters and pulse modules on a wired M-Bus.</source>
        <translation>Wartungsprogramm für Zähler und Impulsmodule am drahtgebundenen M-Bus.</translation>
    </message>
    <message>
        <source>quillon: this window (quillon --demo starts it on a simulated bus).</source>
        <translation>quillon: dieses Fenster (quillon --demo startet es an einem simulierten Bus).</translation>
    </message>
    <message>
        <source>quillon-cli: scan, read and decode from the command line.</source>
        <translation>quillon-cli: Suchen, Auslesen und Entschlüsseln auf der Kommandozeile.</translation>
    </message>
    <message>
        <source>quillon-sim: a simulated M-Bus for training and tests.</source>
        <translation>quillon-sim: ein simulierter M-Bus zum Üben und für Tests.</translation>
    </message>
    <message>
        <source>Press F1 for the help on scanning, reading and the commands.</source>
        <translation>F1 öffnet die Hilfe zur Suche, zum Auslesen und zu den Befehlen.</translation>
    </message>
    <message>
        <source>Please report problems to your service contact.</source>
        <translation>Bitte melden Sie Probleme Ihrem Servicekontakt.</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Log file: %1</source>
        <translation>Protokolldatei: %1</translation>
    </message>
</context>
<context>
    <name>TDialogAddressPrimary</name>
    <message>
        <source>Set primary MBus address</source>
        <translation>Primäre M-Bus-Adresse setzen</translation>
    </message>
    <message>
        <source>New primary MBus address</source>
        <translation>Neue primäre M-Bus-Adresse</translation>
    </message>
</context>
<context>
    <name>TDialogAveragingDuration</name>
    <message>
        <source>Change averaging duration</source>
        <translation>Mittelungsdauer ändern</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>New averaging duration</source>
        <translation>Neue Mittelungsdauer</translation>
    </message>
    <message>
        <source>Valid range is from %1 to %2 with step of %3 minutes</source>
        <translation>Gültiger Bereich: %1 bis %2 in Schritten von %3 Minuten</translation>
    </message>
    <message>
        <source>One hour (60 min)</source>
        <translation>Eine Stunde (60 min)</translation>
    </message>
    <message>
        <source>One day (1440 min)</source>
        <translation>Ein Tag (1440 min)</translation>
    </message>
    <message>
        <source>Value must be changed to the nearest lower value which is divisible by 3 (%1 min).</source>
        <translation>Der Wert muss auf den nächstkleineren durch 3 teilbaren Wert geändert werden (%1 min).</translation>
    </message>
    <message>
        <source>Do you want to continue?</source>
        <translation>Möchten Sie fortfahren?</translation>
    </message>
</context>
<context>
    <name>TDialogCooling</name>
    <message>
        <source>Set cooling meter params</source>
        <translation>Kältezählerparameter setzen</translation>
    </message>
    <message>
        <source>Inlet temperature</source>
        <translation>Vorlauftemperatur</translation>
    </message>
    <message>
        <source>Temperature difference (negative)</source>
        <translation>Temperaturdifferenz (negativ)</translation>
    </message>
    <message>
        <source>The value may differ slightly from the programmed as the meter operates with an internal data format...</source>
        <translation>Der Wert kann leicht vom programmierten abweichen, da der Zähler mit einem internen Datenformat arbeitet...</translation>
    </message>
</context>
<context>
    <name>TDialogCorrectionFactor</name>
    <message>
        <source>Set correction factor</source>
        <translation>Korrekturfaktor setzen</translation>
    </message>
    <message>
        <source>Correction Factor</source>
        <translation>Korrekturfaktor</translation>
    </message>
    <message>
        <source>The value must range 0,5 - 1,5. To change the value, the meter must be opened for programming (seal open).</source>
        <translation>Der Wert muss zwischen 0,5 und 1,5 liegen. Zum Ändern muss der Zähler zur Programmierung geöffnet sein (Plombe offen).</translation>
    </message>
</context>
<context>
    <name>TDialogDateSetup</name>
    <message>
        <source>New date</source>
        <translation>Neues Datum</translation>
    </message>
    <message>
        <source>Password (hex)</source>
        <translation>Passwort (hex)</translation>
    </message>
</context>
<context>
    <name>TDialogDateTimeSetup</name>
    <message>
        <source>Change date/time</source>
        <translation>Datum/Uhrzeit ändern</translation>
    </message>
    <message>
        <source>New system date</source>
        <translation>Neues Systemdatum</translation>
    </message>
    <message>
        <source>New system time</source>
        <translation>Neue Systemzeit</translation>
    </message>
    <message>
        <source>Password (hex)</source>
        <translation>Passwort (hex)</translation>
    </message>
    <message>
        <source>Use PC date and time</source>
        <translation>Datum und Uhrzeit des PCs verwenden</translation>
    </message>
</context>
<context>
    <name>TDialogFlowThreshold</name>
    <message>
        <source>Set flow threshold</source>
        <translation>Durchflussschwelle setzen</translation>
    </message>
    <message>
        <source>Flow threshold</source>
        <translation>Durchflussschwelle</translation>
    </message>
    <message>
        <source>Password (hex)</source>
        <translation>Passwort (hex)</translation>
    </message>
</context>
<context>
    <name>TDialogInteger</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; ist kein gültiger ganzzahliger Wert</translation>
    </message>
    <message>
        <source>Invalid entry</source>
        <translation>Ungültige Eingabe</translation>
    </message>
</context>
<context>
    <name>TDialogLcd</name>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>LCD position</source>
        <translation>LCD-Position</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Check all items</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Uncheck all items</source>
        <translation>Alle abwählen</translation>
    </message>
    <message>
        <source>Load...</source>
        <translation>Laden...</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Speichern...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open LCD positions profile</source>
        <translation>Profil der LCD-Positionen öffnen</translation>
    </message>
    <message>
        <source>Save LCD positions profile</source>
        <translation>Profil der LCD-Positionen speichern</translation>
    </message>
</context>
<context>
    <name>TDialogLoggerConfig</name>
    <message>
        <source>Data Logger Setup</source>
        <translation>Datenlogger einrichten</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>Logger interval</source>
        <translation>Logger-Intervall</translation>
    </message>
    <message>
        <source>Data logger values</source>
        <translation>Datenlogger-Werte</translation>
    </message>
    <message>
        <source>Store instantineous values</source>
        <translation>Momentanwerte speichern</translation>
    </message>
    <message>
        <source>Store averaged values</source>
        <translation>Mittelwerte speichern</translation>
    </message>
    <message>
        <source>Hourly Logger</source>
        <translation>Stundenlogger</translation>
    </message>
    <message>
        <source>Daily Logger</source>
        <translation>Tageslogger</translation>
    </message>
    <message>
        <source>Current Logger Package</source>
        <translation>Aktuelles Logger-Paket</translation>
    </message>
    <message>
        <source>Error Tracking</source>
        <translation>Fehlerverfolgung</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Invalid entry</source>
        <translation>Ungültige Eingabe</translation>
    </message>
</context>
<context>
    <name>TDialogLoggerSel</name>
    <message>
        <source>Read data logger values</source>
        <translation>Datenlogger-Werte lesen</translation>
    </message>
    <message>
        <source>Number of the records available</source>
        <translation>Anzahl der verfügbaren Datensätze</translation>
    </message>
    <message>
        <source>Number of the records to be read</source>
        <translation>Anzahl der zu lesenden Datensätze</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>Hourly Logger</source>
        <translation>Stundenlogger</translation>
    </message>
    <message>
        <source>Daily Logger</source>
        <translation>Tageslogger</translation>
    </message>
    <message>
        <source>Switch baud rate for faster reading (19200)</source>
        <translation>Baudrate für schnelleres Lesen umschalten (19200)</translation>
    </message>
    <message>
        <source>After finishing the data logger reading the baud rate will be switched back to current value.</source>
        <translation>Nach dem Lesen des Datenloggers wird die Baudrate auf den aktuellen Wert zurückgeschaltet.</translation>
    </message>
    <message>
        <source>Warning: This feature is available only to selected meter types.</source>
        <translation>Warnung: Diese Funktion ist nur für ausgewählte Zählertypen verfügbar.</translation>
    </message>
    <message>
        <source>Warning: Activate this feature only when using USB MBus connection.</source>
        <translation>Warnung: Aktivieren Sie diese Funktion nur bei einer USB-M-Bus-Verbindung.</translation>
    </message>
</context>
<context>
    <name>TDialogMeterParams</name>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Ungerade</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Gerade</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Error converting hexadecimal value.</source>
        <translation>Fehler beim Umwandeln des Hexadezimalwerts.</translation>
    </message>
    <message>
        <source>Meter params</source>
        <translation>Zählerparameter</translation>
    </message>
    <message>
        <source>Use primary address</source>
        <translation>Primäradresse verwenden</translation>
    </message>
    <message>
        <source>Use secondary address</source>
        <translation>Sekundäradresse verwenden</translation>
    </message>
    <message>
        <source>Bus Address</source>
        <translation>Busadresse</translation>
    </message>
    <message>
        <source>Use SND_NKE</source>
        <translation>SND_NKE verwenden</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <source>Send wakeup sequence</source>
        <translation>Wecksequenz senden</translation>
    </message>
    <message>
        <source>Wakeup character (hex.)</source>
        <translation>Weckzeichen (hex.)</translation>
    </message>
    <message>
        <source>Wakeup character count</source>
        <translation>Anzahl Weckzeichen</translation>
    </message>
    <message>
        <source>Wakeup parity</source>
        <translation>Parität beim Wecken</translation>
    </message>
    <message>
        <source>Delay after wakeup sequence</source>
        <translation>Pause nach der Wecksequenz</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Operator / Service mode</source>
        <translation>Bediener-/Servicemodus</translation>
    </message>
    <message>
        <source>Don&apos;t use password</source>
        <translation>Kein Passwort verwenden</translation>
    </message>
    <message>
        <source>Ask before each command</source>
        <translation>Vor jedem Befehl fragen</translation>
    </message>
    <message>
        <source>Use always the following password</source>
        <translation>Immer folgendes Passwort verwenden</translation>
    </message>
    <message>
        <source>hex</source>
        <translation>hex</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Bad address.</source>
        <translation>Ungültige Adresse.</translation>
    </message>
    <message>
        <source>Invalid medium.</source>
        <translation>Ungültiges Medium.</translation>
    </message>
    <message>
        <source>Invalid meter version.</source>
        <translation>Ungültige Zählerversion.</translation>
    </message>
    <message>
        <source>Invalid manufacturer code.</source>
        <translation>Ungültiger Herstellercode.</translation>
    </message>
    <message>
        <source>Invalid meter ID.</source>
        <translation>Ungültige Zähler-ID.</translation>
    </message>
    <message>
        <source>Invalid parity.</source>
        <translation>Ungültige Parität.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>TDialogNimbraConfig</name>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Nimbra - Configuration</source>
        <translation>Nimbra - Konfiguration</translation>
    </message>
    <message>
        <source>To change the items below you have to provide a valid password</source>
        <translation>Um die folgenden Einträge zu ändern, müssen Sie ein gültiges Passwort angeben</translation>
    </message>
    <message>
        <source>Global parameters</source>
        <translation>Allgemeine Parameter</translation>
    </message>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>Fabrication number</source>
        <translation>Fabrikationsnummer</translation>
    </message>
    <message>
        <source>Customer location</source>
        <translation>Kundenstandort</translation>
    </message>
    <message>
        <source>Date time parameters</source>
        <translation>Datum- und Zeitparameter</translation>
    </message>
    <message>
        <source>Use PC date and time</source>
        <translation>PC-Datum und -Zeit verwenden</translation>
    </message>
    <message>
        <source>System date and time</source>
        <translation>Systemdatum und -zeit</translation>
    </message>
    <message>
        <source>Next due date</source>
        <translation>Nächster Stichtag</translation>
    </message>
    <message>
        <source>Billing day</source>
        <translation>Abrechnungstag</translation>
    </message>
    <message>
        <source>Billing hour</source>
        <translation>Abrechnungsstunde</translation>
    </message>
    <message>
        <source>Medium and unit parameters</source>
        <translation>Medium- und Einheitenparameter</translation>
    </message>
    <message>
        <source>Measured Medium</source>
        <translation>Gemessenes Medium</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Pulse value</source>
        <translation>Impulswertigkeit</translation>
    </message>
    <message>
        <source>Index (Volume)</source>
        <translation>Zählerstand (Volumen)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Invalid entry</source>
        <translation>Ungültige Eingabe</translation>
    </message>
</context>
<context>
    <name>TDialogOptions</name>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Meter Scan</source>
        <translation>Zählersuche</translation>
    </message>
    <message>
        <source>Timeouts</source>
        <translation>Zeitlimits</translation>
    </message>
    <message>
        <source>After successful readout update the meter address</source>
        <translation>Nach erfolgreicher Auslesung die Zähleradresse übernehmen</translation>
    </message>
    <message>
        <source>Load parameters of the meters on startup</source>
        <translation>Zählerparameter beim Start laden</translation>
    </message>
    <message>
        <source>By secondary addresses</source>
        <translation>Nach Sekundäradressen</translation>
    </message>
    <message>
        <source>By primary addresses</source>
        <translation>Nach Primäradressen</translation>
    </message>
    <message>
        <source>Every address of the range is asked in turn.</source>
        <translation>Jede Adresse des Bereichs wird nacheinander abgefragt.</translation>
    </message>
    <message>
        <source>Address range</source>
        <translation>Adressbereich</translation>
    </message>
    <message>
        <source>Use broadcast address (address 254d FEh)</source>
        <translation>Broadcast-Adresse verwenden (Adresse 254d FEh)</translation>
    </message>
    <message>
        <source>Repeat request count</source>
        <translation>Anzahl der Wiederholungen</translation>
    </message>
    <message>
        <source>Start meter scan on startup</source>
        <translation>Zählersuche beim Start ausführen</translation>
    </message>
    <message>
        <source>Show these options when starting meter scan</source>
        <translation>Diese Optionen vor jeder Zählersuche anzeigen</translation>
    </message>
    <message>
        <source>Scanned baudrates</source>
        <translation>Gesuchte Baudraten</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Timeout for meter reply</source>
        <translation>Zeitlimit für die Zählerantwort</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Timeout scale:</source>
        <translation>Zeitlimit-Faktor:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Append the log of every session to the log file (%1)</source>
        <translation>Das Protokoll jeder Sitzung an die Protokolldatei anhängen (%1)</translation>
    </message>
    <message>
        <source>Scan and read timing</source>
        <translation>Zeitverhalten beim Suchen und Auslesen</translation>
    </message>
    <message>
        <source>Configured</source>
        <translation>Eingestellt</translation>
    </message>
    <message>
        <source>Standard (EN 13757-2)</source>
        <translation>Norm (EN 13757-2)</translation>
    </message>
    <message>
        <source>Ask before a scan empties the Scanned list</source>
        <translation>Vor einer Suche fragen, die die Liste „Gefunden“ leert</translation>
    </message>
</context>
<context>
    <name>TDialogPortList</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TDialogPulseOutputs</name>
    <message>
        <source>Set pulse output</source>
        <translation>Impulsausgang einstellen</translation>
    </message>
    <message>
        <source>FZV (125 ms)</source>
        <translation>FZV (125 ms)</translation>
    </message>
    <message>
        <source>Liter/Imp</source>
        <translation>Liter/Imp</translation>
    </message>
    <message>
        <source>FZV (65 ms)</source>
        <translation>FZV (65 ms)</translation>
    </message>
    <message>
        <source>FZE (65 ms)</source>
        <translation>FZE (65 ms)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value.</source>
        <translation>&apos;%1&apos; ist keine gültige Gleitkommazahl.</translation>
    </message>
</context>
<context>
    <name>TDialogSetPassword</name>
    <message>
        <source>Set password</source>
        <translation>Passwort setzen</translation>
    </message>
    <message>
        <source>Password (hex)</source>
        <translation>Passwort (hex)</translation>
    </message>
    <message>
        <source>Retype password</source>
        <translation>Passwort wiederholen</translation>
    </message>
    <message>
        <source>Warning: Password can be set only once. If it already differs from the default manufacturer value (0) it will not be able to change it again.</source>
        <translation>Warnung: Das Passwort kann nur einmal gesetzt werden. Weicht es bereits vom Herstellerwert (0) ab, kann es nicht mehr geändert werden.</translation>
    </message>
</context>
<context>
    <name>TDialogSimulatedTemperatures</name>
    <message>
        <source>Set simulated temperatures</source>
        <translation>Simulierte Temperaturen setzen</translation>
    </message>
    <message>
        <source>Simulated return temperature</source>
        <translation>Simulierte Rücklauftemperatur</translation>
    </message>
    <message>
        <source>Simulated minimal temperature difference</source>
        <translation>Simulierte minimale Temperaturdifferenz</translation>
    </message>
    <message>
        <source>Password (hex)</source>
        <translation>Passwort (hex)</translation>
    </message>
</context>
<context>
    <name>TDialogSorrelConfig</name>
    <message>
        <source>Sorrel - Configuration</source>
        <translation>Sorrel - Konfiguration</translation>
    </message>
    <message>
        <source>New primary MBus address</source>
        <translation>Neue primäre M-Bus-Adresse</translation>
    </message>
    <message>
        <source>Use PC date and time</source>
        <translation>Datum und Uhrzeit des PCs verwenden</translation>
    </message>
    <message>
        <source>System date and time</source>
        <translation>Systemdatum und -uhrzeit</translation>
    </message>
    <message>
        <source>New storage dates</source>
        <translation>Neue Stichtage</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>Date 1:</source>
        <translation>Datum 1:</translation>
    </message>
    <message>
        <source>Date 2:</source>
        <translation>Datum 2:</translation>
    </message>
    <message>
        <source>Please do not forget to switch the Sorrel meter into programming mode using the shortcut clip. Otherwise this function will fail.</source>
        <translation>Bitte vergessen Sie nicht, den Sorrel-Zähler mit der Kurzschlussklammer in den Programmiermodus zu schalten. Andernfalls schlägt diese Funktion fehl.</translation>
    </message>
    <message>
        <source>Please enter valid storage dates (day and month of a year that is not a leap year).</source>
        <translation>Bitte geben Sie gültige Stichtage ein (Tag und Monat eines Jahres, das kein Schaltjahr ist).</translation>
    </message>
    <message>
        <source>The Sorrel meter takes primary addresses 0 to %1 only.</source>
        <translation>Der Sorrel-Zähler nimmt nur Primäradressen von 0 bis %1 an.</translation>
    </message>
</context>
<context>
    <name>TDialogTavikABConfiguration</name>
    <message>
        <source>Tavik Configuration</source>
        <translation>Tavik-Konfiguration</translation>
    </message>
    <message>
        <source>Quenby-M Configuration</source>
        <translation>Quenby-M-Konfiguration</translation>
    </message>
    <message>
        <source>Consumption</source>
        <translation>Verbrauch</translation>
    </message>
    <message>
        <source>Backward buffer</source>
        <translation>Rückflusspuffer</translation>
    </message>
    <message>
        <source>Clear backward buffer</source>
        <translation>Rückflusspuffer löschen</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>Measured Medium</source>
        <translation>Messmedium</translation>
    </message>
    <message>
        <source>Mode is empty.</source>
        <translation>Der Modus ist leer.</translation>
    </message>
    <message>
        <source>D-Value is empty</source>
        <translation>Der D-Wert ist leer</translation>
    </message>
    <message>
        <source>D-Value</source>
        <translation>D-Wert</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>&apos;%1&apos; ist keine gültige Gleitkommazahl</translation>
    </message>
</context>
<context>
    <name>TDialogTavikC0_Configuration</name>
    <message>
        <source>Tavik-C0 Configuration</source>
        <translation>Tavik-C0 Konfiguration</translation>
    </message>
    <message>
        <source>(8 digits)</source>
        <translation>(8 Ziffern)</translation>
    </message>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>(6 + 3 digits)</source>
        <translation>(6 + 3 Ziffern)</translation>
    </message>
    <message>
        <source>Consumption</source>
        <translation>Verbrauch</translation>
    </message>
    <message>
        <source>Please enter the consumption in CUBIC METERS using 9 digits </source>
        <translation>Bitte geben Sie den Verbrauch in KUBIKMETERN mit 9 Ziffern ein </translation>
    </message>
    <message>
        <source>(resolution up to liters)</source>
        <translation>(Auflösung bis Liter)</translation>
    </message>
    <message>
        <source>m3</source>
        <translation>m3</translation>
    </message>
    <message>
        <source>liter</source>
        <translation>Liter</translation>
    </message>
    <message>
        <source>Protocol output resolution</source>
        <translation>Auflösung der Protokollausgabe</translation>
    </message>
    <message>
        <source>Please select the resolution (unit) of the Consumption which will </source>
        <translation>Bitte wählen Sie die Auflösung (Einheit) des Verbrauchs, die </translation>
    </message>
    <message>
        <source>be used by the meter in the protocol</source>
        <translation>der Zähler im Protokoll verwendet</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; ist kein gültiger ganzzahliger Wert</translation>
    </message>
</context>
<context>
    <name>TDialogTavikLume49Configuration</name>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Zählwerk</translation>
    </message>
    <message>
        <source>Register Value</source>
        <translation>Zählwerksstand</translation>
    </message>
    <message>
        <source>Liters per Rotation</source>
        <translation>Liter pro Umdrehung</translation>
    </message>
    <message>
        <source>Measured Medium</source>
        <translation>Messmedium</translation>
    </message>
    <message>
        <source>Reset Reverse Volume</source>
        <translation>Rückflussvolumen zurücksetzen</translation>
    </message>
    <message>
        <source>Dates</source>
        <translation>Termine</translation>
    </message>
    <message>
        <source>Billing day (Month)</source>
        <translation>Abrechnungstag (Monat)</translation>
    </message>
    <message>
        <source>Key Date (Year)</source>
        <translation>Stichtag (Jahr)</translation>
    </message>
    <message>
        <source>Telegram</source>
        <translation>Telegramm</translation>
    </message>
    <message>
        <source>Multi Telegram</source>
        <translation>Multitelegramm</translation>
    </message>
    <message>
        <source>Encoder Telegram</source>
        <translation>Encodertelegramm</translation>
    </message>
    <message>
        <source>Index Format</source>
        <translation>Indexformat</translation>
    </message>
    <message>
        <source>Pulse Output</source>
        <translation>Impulsausgang</translation>
    </message>
    <message>
        <source>Pulse Mode</source>
        <translation>Impulsmodus</translation>
    </message>
    <message>
        <source>Pulse Length</source>
        <translation>Impulslänge</translation>
    </message>
    <message>
        <source>Pulse Value</source>
        <translation>Impulswertigkeit</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Warnungen</translation>
    </message>
    <message>
        <source>Leak Flow</source>
        <translation>Leckdurchfluss</translation>
    </message>
    <message>
        <source>Leak Period</source>
        <translation>Leckperiode</translation>
    </message>
    <message>
        <source>Break Flow</source>
        <translation>Rohrbruchdurchfluss</translation>
    </message>
    <message>
        <source>Break Period</source>
        <translation>Rohrbruchperiode</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Expert mode will be deactivated.</source>
        <translation>Der Expertenmodus wird deaktiviert.</translation>
    </message>
    <message>
        <source>Do you really want to activate expert mode?</source>
        <translation>Möchten Sie den Expertenmodus wirklich aktivieren?</translation>
    </message>
    <message>
        <source>Litres per Rotation value is not valid</source>
        <translation>Der Wert für Liter pro Umdrehung ist ungültig</translation>
    </message>
    <message>
        <source>Billing day value is not valid</source>
        <translation>Der Abrechnungstag ist ungültig</translation>
    </message>
    <message>
        <source>Please check ALL the values.</source>
        <translation>Bitte prüfen Sie ALLE Werte.</translation>
    </message>
    <message>
        <source>Number of digits in register</source>
        <translation>Stellenzahl des Zählwerks</translation>
    </message>
    <message>
        <source>BCD 8 fixed at m3</source>
        <translation>BCD 8 fest in m3</translation>
    </message>
    <message>
        <source>Off - I1 = Off / I2 = Off</source>
        <translation>Aus - I1 = aus / I2 = aus</translation>
    </message>
    <message>
        <source>B1 - I1 = bal. pulse / I2 = Error</source>
        <translation>B1 - I1 = saldierter Impuls / I2 = Fehler</translation>
    </message>
    <message>
        <source>B2 - I1 = fwd. pulse / I2 = rev. pulse</source>
        <translation>B2 - I1 = Vorwärtsimpuls / I2 = Rückwärtsimpuls</translation>
    </message>
    <message>
        <source>B3 - I1 = pulse / I2 = direction</source>
        <translation>B3 - I1 = Impuls / I2 = Richtung</translation>
    </message>
    <message>
        <source>B4 - I1 = bal. pulse / I2 = Error</source>
        <translation>B4 - I1 = saldierter Impuls / I2 = Fehler</translation>
    </message>
    <message>
        <source>B5 - I1 = Namur fwd/rev / I2 = Off (Opto-OD)</source>
        <translation>B5 - I1 = NAMUR vorw./rückw. / I2 = aus (Opto-OD)</translation>
    </message>
    <message>
        <source>B6 - I1 = bal. Namur / I2 = Off (OD-AM)</source>
        <translation>B6 - I1 = saldiert NAMUR / I2 = aus (OD-AM)</translation>
    </message>
    <message>
        <source>B7 - I1 = bal. pulse / I2= bal. pulse</source>
        <translation>B7 - I1 = saldierter Impuls / I2 = saldierter Impuls</translation>
    </message>
    <message>
        <source>If ( Flow &gt; Leak Flow ) for complete Leak Period -&gt; Alarm_Leak_Flow</source>
        <translation>Wenn ( Durchfluss &gt; Leckdurchfluss ) während der ganzen Leckperiode -&gt; Alarm_Leak_Flow</translation>
    </message>
    <message>
        <source>If ( Flow &gt; Break Flow ) for complete Break Period -&gt; Alarm_Break_Flow</source>
        <translation>Wenn ( Durchfluss &gt; Rohrbruchdurchfluss ) während der ganzen Rohrbruchperiode -&gt; Alarm_Break_Flow</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>&apos;%1&apos; ist keine gültige Gleitkommazahl</translation>
    </message>
    <message>
        <source>Error calculating the register value.<byte value="xd"/>
</source>
        <translation>Fehler beim Berechnen des Zählwerksstands.<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>TDialogTavikLumeConfiguration</name>
    <message>
        <source>Tavik-Lume Configuration</source>
        <translation>Tavik-Lume-Konfiguration</translation>
    </message>
    <message>
        <source>Quenby-M (New version) Configuration</source>
        <translation>Quenby-M (neue Version) Konfiguration</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Zählwerk</translation>
    </message>
    <message>
        <source>Register value</source>
        <translation>Zählwerksstand</translation>
    </message>
    <message>
        <source>Number of digits in register</source>
        <translation>Stellenzahl des Zählwerks</translation>
    </message>
    <message>
        <source>Liters per rotation</source>
        <translation>Liter pro Umdrehung</translation>
    </message>
    <message>
        <source>Clear rotation counters</source>
        <translation>Umdrehungszähler löschen</translation>
    </message>
    <message>
        <source>Billing day</source>
        <translation>Abrechnungstag</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>Grenzwerte</translation>
    </message>
    <message>
        <source>Limit time for leakage</source>
        <translation>Grenzzeit für Leckage</translation>
    </message>
    <message>
        <source>Limit time for break</source>
        <translation>Grenzzeit für Rohrbruch</translation>
    </message>
    <message>
        <source>Limit flow for break</source>
        <translation>Grenzdurchfluss für Rohrbruch</translation>
    </message>
    <message>
        <source>Measured Medium</source>
        <translation>Messmedium</translation>
    </message>
    <message>
        <source>Pulse output</source>
        <translation>Impulsausgang</translation>
    </message>
    <message>
        <source>Pulse mode</source>
        <translation>Impulsmodus</translation>
    </message>
    <message>
        <source>Pulse duration</source>
        <translation>Impulsdauer</translation>
    </message>
    <message>
        <source>Output pulse value</source>
        <translation>Impulswertigkeit</translation>
    </message>
    <message>
        <source>Error Mask</source>
        <translation>Fehlermaske</translation>
    </message>
    <message>
        <source>Changing the measured medium requires a service mode. If you are changing the medium, please enter the correct service mode password in Meter params.</source>
        <translation>Das Ändern des gemessenen Mediums erfordert den Servicemodus. Wenn Sie das Medium ändern, geben Sie bitte in den Zählerparametern das richtige Servicemodus-Passwort ein.</translation>
    </message>
    <message>
        <source>Off pulse output</source>
        <translation>Impulsausgang aus</translation>
    </message>
    <message>
        <source>B5 (NAMUR with direction)</source>
        <translation>B5 (NAMUR mit Richtung)</translation>
    </message>
    <message>
        <source>B6 (NAMUR with balanced pulses)</source>
        <translation>B6 (NAMUR mit saldierten Impulsen)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>&apos;%1&apos; ist keine gültige Gleitkommazahl</translation>
    </message>
</context>
<context>
    <name>TDialogTavikLume_GetPassword</name>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Operator mode password required</source>
        <translation>Passwort für den Bedienermodus erforderlich</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid hexadecimal value</source>
        <translation>&apos;%1&apos; ist kein gültiger Hexadezimalwert</translation>
    </message>
</context>
<context>
    <name>TDialogTavikLume_SetPassword</name>
    <message>
        <source>Set password</source>
        <translation>Passwort setzen</translation>
    </message>
    <message>
        <source>Old password</source>
        <translation>Altes Passwort</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>Retype new password</source>
        <translation>Neues Passwort wiederholen</translation>
    </message>
    <message>
        <source>Error converting hexadecimal value.</source>
        <translation>Fehler beim Umwandeln des Hexadezimalwerts.</translation>
    </message>
</context>
<context>
    <name>TDialogTelegramFW2</name>
    <message>
        <source>Select readout telegrams</source>
        <translation>Auslesetelegramme auswählen</translation>
    </message>
    <message>
        <source>Readout telegrams</source>
        <translation>Auslesetelegramme</translation>
    </message>
    <message>
        <source>All telegrams</source>
        <translation>Alle Telegramme</translation>
    </message>
    <message>
        <source>One telegram</source>
        <translation>Ein Telegramm</translation>
    </message>
    <message>
        <source>One telegram extended</source>
        <translation>Ein Telegramm, erweitert</translation>
    </message>
    <message>
        <source>One telegram with AR compatibility</source>
        <translation>Ein Telegramm mit AR-Kompatibilität</translation>
    </message>
    <message>
        <source>One telegram with AR compatibility - this item is available only for the Ardentia meter with the appropriate firmware version.</source>
        <translation>Ein Telegramm mit AR-Kompatibilität - diese Auswahl gibt es nur für den Ardentia-Zähler mit passender Firmwareversion.</translation>
    </message>
    <message>
        <source>Command is not supported for this firmware version.</source>
        <translation>Der Befehl wird für diese Firmwareversion nicht unterstützt.</translation>
    </message>
</context>
<context>
    <name>TDialogTwoChoices</name>
    <message>
        <source>Set bus credit</source>
        <translation>Bus-Kredit setzen</translation>
    </message>
    <message>
        <source>Set bus credit on</source>
        <translation>Bus-Kredit einschalten</translation>
    </message>
    <message>
        <source>Set bus credit off</source>
        <translation>Bus-Kredit ausschalten</translation>
    </message>
    <message>
        <source>Setting the bus credit off can decrease battery lifetime </source>
        <translation>Das Ausschalten des Bus-Kredits kann die Batterielebensdauer </translation>
    </message>
    <message>
        <source>depending on the frequency of reading.</source>
        <translation>je nach Häufigkeit der Auslesung verkürzen.</translation>
    </message>
    <message>
        <source>Collision detection</source>
        <translation>Kollisionserkennung</translation>
    </message>
    <message>
        <source>Collision detection is ENABLED</source>
        <translation>Kollisionserkennung ist EINGESCHALTET</translation>
    </message>
    <message>
        <source>Collision detection is DISABLED</source>
        <translation>Kollisionserkennung ist AUSGESCHALTET</translation>
    </message>
    <message>
        <source>Choose Battery Type</source>
        <translation>Batterietyp wählen</translation>
    </message>
    <message>
        <source>Select battery type small (AA)</source>
        <translation>Batterietyp klein (AA) wählen</translation>
    </message>
    <message>
        <source>Select battery type large (C)</source>
        <translation>Batterietyp groß (C) wählen</translation>
    </message>
    <message>
        <source>All items</source>
        <translation>Alle Positionen</translation>
    </message>
    <message>
        <source>Minimum items</source>
        <translation>Wichtigste Positionen</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Anzeige</translation>
    </message>
</context>
<context>
    <name>TDialogcxGridWysiwygExport</name>
    <message>
        <source>WYSIWYG Export</source>
        <translation>WYSIWYG-Export</translation>
    </message>
    <message>
        <source>Export Type</source>
        <translation>Exporttyp</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>Column delimiter</source>
        <translation>Spaltentrennzeichen</translation>
    </message>
    <message>
        <source>%1 files (*.%2)</source>
        <translation>%1-Dateien (*.%2)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Select file to export</source>
        <translation>Datei für den Export wählen</translation>
    </message>
    <message>
        <source>&amp;HTML</source>
        <translation>&amp;HTML</translation>
    </message>
    <message>
        <source>&amp;XML</source>
        <translation>&amp;XML</translation>
    </message>
    <message>
        <source>Exce&amp;l</source>
        <translation>Exce&amp;l</translation>
    </message>
    <message>
        <source>&amp;Text</source>
        <translation>&amp;Text</translation>
    </message>
    <message>
        <source>Only &amp;selected rows</source>
        <translation>&amp;Nur ausgewählte Zeilen</translation>
    </message>
    <message>
        <source>&amp;All rows</source>
        <translation>&amp;Alle Zeilen</translation>
    </message>
    <message>
        <source>&amp;Include hidden rows within collapsed groups. Requires group and master records to be expanded prior to exporting data.</source>
        <translation>&amp;Verborgene Zeilen in zugeklappten Gruppen einschließen. Gruppen- und Masterdatensätze müssen dazu vor dem Export aufgeklappt sein.</translation>
    </message>
    <message>
        <source>&amp;Open the file after export</source>
        <translation>&amp;Datei nach dem Export öffnen</translation>
    </message>
    <message>
        <source>None (&amp;fixed width text file)</source>
        <translation>&amp;Keines (Textdatei mit fester Breite)</translation>
    </message>
    <message>
        <source>&amp;Comma [,]</source>
        <translation>K&amp;omma [,]</translation>
    </message>
    <message>
        <source>Se&amp;micolon [;]</source>
        <translation>&amp;Semikolon [;]</translation>
    </message>
    <message>
        <source>Ta&amp;b</source>
        <translation>Ta&amp;bulator</translation>
    </message>
    <message>
        <source>Meter i&amp;dentity as # comment lines</source>
        <translation>&amp;Zählerkennung als #-Kommentarzeilen</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exportieren</translation>
    </message>
    <message>
        <source>Ca&amp;ncel</source>
        <translation>Abb&amp;rechen</translation>
    </message>
    <message>
        <source>The file was written; no program to open it was found.</source>
        <translation>Die Datei wurde geschrieben; es wurde kein Programm gefunden, das sie öffnet.</translation>
    </message>
</context>
<context>
    <name>TFlowJournal</name>
    <message>
        <source>(a password is not recorded)</source>
        <translation>(ein Passwort wird nicht aufgezeichnet)</translation>
    </message>
</context>
<context>
    <name>TFormBrowse</name>
    <message>
        <source>Readout Start</source>
        <translation>Auslesen starten</translation>
    </message>
    <message>
        <source>Start meter reading</source>
        <translation>Zählerauslesung starten</translation>
    </message>
    <message>
        <source>Meter scan</source>
        <translation>Zählersuche</translation>
    </message>
    <message>
        <source>Start meter scan</source>
        <translation>Zählersuche starten</translation>
    </message>
    <message>
        <source>Abort communication</source>
        <translation>Kommunikation abbrechen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>Statusleiste</translation>
    </message>
    <message>
        <source>Show/hide status bar</source>
        <translation>Statusleiste ein-/ausblenden</translation>
    </message>
    <message>
        <source>Meter Info</source>
        <translation>Zählerinfo</translation>
    </message>
    <message>
        <source>Show/hide meter info</source>
        <translation>Zählerinfo ein-/ausblenden</translation>
    </message>
    <message>
        <source>Results</source>
        <translation>Ergebnisse</translation>
    </message>
    <message>
        <source>Show/hide results</source>
        <translation>Ergebnisse ein-/ausblenden</translation>
    </message>
    <message>
        <source>Output window</source>
        <translation>Ausgabefenster</translation>
    </message>
    <message>
        <source>Show/hide output window</source>
        <translation>Ausgabefenster ein-/ausblenden</translation>
    </message>
    <message>
        <source>Clear output window</source>
        <translation>Ausgabefenster leeren</translation>
    </message>
    <message>
        <source>Restore panels</source>
        <translation>Fenster zurücksetzen</translation>
    </message>
    <message>
        <source>Move panels to their original position</source>
        <translation>Fenster an ihre ursprüngliche Position verschieben</translation>
    </message>
    <message>
        <source>Meter params...</source>
        <translation>Zählerparameter...</translation>
    </message>
    <message>
        <source>Set meter communication parameters</source>
        <translation>Kommunikationsparameter des Zählers einstellen</translation>
    </message>
    <message>
        <source>COM number...</source>
        <translation>COM-Nummer...</translation>
    </message>
    <message>
        <source>Set COM port</source>
        <translation>COM-Port einstellen</translation>
    </message>
    <message>
        <source>Options...</source>
        <translation>Optionen...</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Language...</source>
        <translation>Sprache...</translation>
    </message>
    <message>
        <source>Select language</source>
        <translation>Sprache wählen</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Export results</source>
        <translation>Ergebnisse exportieren</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Help Contents</source>
        <translation>Hilfe-Inhalt</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>Info...</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Extras</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>Meters</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>Supported</source>
        <translation>Unterstützt</translation>
    </message>
    <message>
        <source>Scanned</source>
        <translation>Gefunden</translation>
    </message>
    <message>
        <source>Meter type</source>
        <translation>Zählertyp</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>Do you want to start meter scan?</source>
        <translation>Möchten Sie die Zählersuche starten?</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>Do not show this message again</source>
        <translation>Diese Meldung nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Short description for this meter type is not available.</source>
        <translation>Für diesen Zählertyp ist keine Kurzbeschreibung vorhanden.</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Do you want to disconnect from %1?</source>
        <translation>Möchten Sie die Verbindung zu %1 trennen?</translation>
    </message>
    <message>
        <source>Do you want to connect to %1?</source>
        <translation>Möchten Sie sich mit %1 verbinden?</translation>
    </message>
    <message>
        <source>No meter was detected.</source>
        <translation>Es wurde kein Zähler gefunden.</translation>
    </message>
    <message>
        <source>Number of detected meters :</source>
        <translation>Anzahl gefundener Zähler :</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Save log as...</source>
        <translation>Protokoll speichern unter...</translation>
    </message>
    <message>
        <source>Save the output window to a text file</source>
        <translation>Das Ausgabefenster in eine Textdatei speichern</translation>
    </message>
    <message>
        <source>Show/hide meters</source>
        <translation>Zähler ein-/ausblenden</translation>
    </message>
    <message>
        <source>Show/hide commands</source>
        <translation>Befehle ein-/ausblenden</translation>
    </message>
    <message>
        <source>Supported meters</source>
        <translation>Unterstützte Zähler</translation>
    </message>
    <message>
        <source>Scanned meters</source>
        <translation>Gefundene Zähler</translation>
    </message>
    <message>
        <source>Picture of the meter type</source>
        <translation>Bild des Zählertyps</translation>
    </message>
    <message>
        <source>Description of the meter type</source>
        <translation>Beschreibung des Zählertyps</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Line status</source>
        <translation>Leitungsstatus</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Communication canceled</source>
        <translation>Kommunikation abgebrochen</translation>
    </message>
    <message>
        <source>The help pages were not found.</source>
        <translation>Die Hilfeseiten wurden nicht gefunden.</translation>
    </message>
    <message>
        <source>Debug mode</source>
        <translation>Debug-Modus</translation>
    </message>
    <message>
        <source>Show the frames sent and received in the output window</source>
        <translation>Die gesendeten und empfangenen Telegramme im Ausgabefenster zeigen</translation>
    </message>
    <message>
        <source>&amp;Commands</source>
        <translation>&amp;Befehle</translation>
    </message>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Change &amp;journal...</source>
        <translation>Änderungs&amp;protokoll...</translation>
    </message>
    <message>
        <source>The changes written to meters: who, when, what and how it ended</source>
        <translation>Die an Zählern vorgenommenen Änderungen: wer, wann, was und mit welchem Ergebnis</translation>
    </message>
    <message>
        <source>The change journal cannot be opened; the output window says why.</source>
        <translation>Das Änderungsprotokoll kann nicht geöffnet werden; das Ausgabefenster nennt den Grund.</translation>
    </message>
</context>
<context>
    <name>TFormCommunicationView</name>
    <message>
        <source>Communication</source>
        <translation>Kommunikation</translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Attempt</source>
        <translation>Versuch</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TFormHelp</name>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>Words to find</source>
        <translation>Gesuchte Wörter</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Pages found</source>
        <translation>Gefundene Seiten</translation>
    </message>
    <message>
        <source>Help page</source>
        <translation>Hilfeseite</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
</context>
<context>
    <name>TFormJournal</name>
    <message>
        <source>Change journal</source>
        <translation>Änderungsprotokoll</translation>
    </message>
    <message>
        <source>ID, secondary or primary address</source>
        <translation>ID, Sekundär- oder Primäradresse</translation>
    </message>
    <message>
        <source>&amp;From</source>
        <translation>&amp;Ab</translation>
    </message>
    <message>
        <source>All outcomes</source>
        <translation>Alle Ergebnisse</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>A&amp;ktualisieren</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>&amp;Exportieren...</translation>
    </message>
    <message>
        <source>&amp;Meter:</source>
        <translation>&amp;Zähler:</translation>
    </message>
    <message>
        <source>O&amp;utcome:</source>
        <translation>Er&amp;gebnis:</translation>
    </message>
    <message>
        <source>Reading the journal...</source>
        <translation>Das Protokoll wird gelesen...</translation>
    </message>
    <message numerus="yes">
        <source>%n change(s).</source>
        <translation>
            <numerusform>%n Änderung.</numerusform>
            <numerusform>%n Änderungen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The journal server cannot be reached: this computer&apos;s own entries are shown, %n wait to be sent.</source>
        <translation>
            <numerusform>Der Protokollserver ist nicht erreichbar: die Einträge dieses Computers werden gezeigt, %n wartet auf das Senden.</numerusform>
            <numerusform>Der Protokollserver ist nicht erreichbar: die Einträge dieses Computers werden gezeigt, %n warten auf das Senden.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TFormPortList</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TFrSecAddr</name>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>Manufacturer (H)</source>
        <translation>Hersteller (H)</translation>
    </message>
    <message>
        <source>Version (H)</source>
        <translation>Version (H)</translation>
    </message>
    <message>
        <source>Medium (H)</source>
        <translation>Medium (H)</translation>
    </message>
</context>
<context>
    <name>TFrameCommands</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
</context>
<context>
    <name>TFrameOutput</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Save log as...</source>
        <translation>Protokoll speichern unter...</translation>
    </message>
    <message>
        <source>Output window</source>
        <translation>Ausgabefenster</translation>
    </message>
    <message>
        <source>The log could not be saved to %1: %2</source>
        <translation>Das Protokoll konnte nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Save log as</source>
        <translation>Protokoll speichern unter</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>The log file %1 cannot be written: %2</source>
        <translation>Die Protokolldatei %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>Protokolldatei</translation>
    </message>
</context>
<context>
    <name>TFramePortList</name>
    <message>
        <source>&amp;Other port: device path or tcp://host:port</source>
        <translation>&amp;Andere Schnittstelle: Gerätepfad oder tcp://host:port</translation>
    </message>
    <message>
        <source>Serial ports</source>
        <translation>Serielle Schnittstellen</translation>
    </message>
    <message>
        <source>Invalid port (%1).</source>
        <translation>Ungültiger Port (%1).</translation>
    </message>
    <message>
        <source>Give a device path such as /dev/ttyUSB0 or a gateway as tcp://host:port.</source>
        <translation>Geben Sie einen Gerätepfad wie /dev/ttyUSB0 oder ein Gateway als tcp://host:port an.</translation>
    </message>
    <message>
        <source>Show &amp;all ports</source>
        <translation>&amp;Alle Anschlüsse anzeigen</translation>
    </message>
</context>
<context>
    <name>TFrameResults</name>
    <message>
        <source>Readings</source>
        <translation>Messwerte</translation>
    </message>
    <message>
        <source>Daily Consumption</source>
        <translation>Tagesverbrauch</translation>
    </message>
    <message>
        <source>Daily Consumption - Chart</source>
        <translation>Tagesverbrauch - Diagramm</translation>
    </message>
    <message>
        <source>Data logger</source>
        <translation>Datenlogger</translation>
    </message>
    <message>
        <source>Hourly Logger</source>
        <translation>Stundenlogger</translation>
    </message>
    <message>
        <source>Daily Logger</source>
        <translation>Tageslogger</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Count: %1</source>
        <translation>Anzahl: %1</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
</context>
<context>
    <name>TGuiInteraction</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
</context>
<context>
    <name>THexPasswordEdit</name>
    <message>
        <source>Error converting hexadecimal value.</source>
        <translation>Fehler beim Umwandeln des Hexadezimalwerts.</translation>
    </message>
</context>
<context>
    <name>THistoryGrid</name>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Count: %1</source>
        <translation>Anzahl: %1</translation>
    </message>
</context>
<context>
    <name>TJournal</name>
    <message>
        <source>The change journal %1 cannot be used: %2</source>
        <translation>Das Änderungsprotokoll %1 kann nicht verwendet werden: %2</translation>
    </message>
    <message>
        <source>the database holds no change journal.</source>
        <translation>die Datenbank enthält kein Änderungsprotokoll.</translation>
    </message>
    <message>
        <source>its version is missing.</source>
        <translation>seine Version fehlt.</translation>
    </message>
    <message>
        <source>The change journal %1 was written by a newer version of Quillon 3 (journal version %2; this version knows up to %3). It was left unchanged.</source>
        <translation>Das Änderungsprotokoll %1 wurde von einer neueren Version von Quillon 3 geschrieben (Protokollversion %2; diese Version kennt bis %3). Es wurde nicht verändert.</translation>
    </message>
    <message>
        <source>Confirmed by read-back</source>
        <translation>Durch Rücklesen bestätigt</translation>
    </message>
    <message>
        <source>Acknowledged only</source>
        <translation>Nur quittiert</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Abgelehnt</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Not a journal server: give it as postgresql://user@host:port/database.</source>
        <translation>Kein Protokollserver: bitte als postgresql://benutzer@host:port/datenbank angeben.</translation>
    </message>
    <message>
        <source>The journal server %1 names no database.</source>
        <translation>Der Protokollserver %1 nennt keine Datenbank.</translation>
    </message>
    <message>
        <source>The journal server %1 has an option that is not understood: %2</source>
        <translation>Der Protokollserver %1 hat eine unbekannte Option: %2</translation>
    </message>
    <message>
        <source>it is not a regular file.</source>
        <translation>es ist keine reguläre Datei.</translation>
    </message>
    <message>
        <source>its folder cannot be made.</source>
        <translation>sein Ordner kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The journal server %1 cannot be used: the PostgreSQL driver of Qt is not installed.</source>
        <translation>Der Protokollserver %1 kann nicht verwendet werden: der PostgreSQL-Treiber von Qt ist nicht installiert.</translation>
    </message>
    <message>
        <source>The journal server %1 cannot be reached: %2</source>
        <translation>Der Protokollserver %1 ist nicht erreichbar: %2</translation>
    </message>
    <message>
        <source>The journal server %1 did not take the entries: %2</source>
        <translation>Der Protokollserver %1 hat die Einträge nicht angenommen: %2</translation>
    </message>
</context>
<context>
    <name>TJournalModel</name>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Bediener</translation>
    </message>
    <message>
        <source>Meter</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Befehl</translation>
    </message>
    <message>
        <source>Old value</source>
        <translation>Alter Wert</translation>
    </message>
    <message>
        <source>New value</source>
        <translation>Neuer Wert</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Schnittstelle</translation>
    </message>
</context>
<context>
    <name>TReadingDetailsModel</name>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
</context>
<context>
    <name>TReadingsModel</name>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Remark</source>
        <translation>Bemerkung</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Value Type</source>
        <translation>Werttyp</translation>
    </message>
    <message>
        <source>Tariff</source>
        <translation>Tarif</translation>
    </message>
    <message>
        <source>Storage number</source>
        <translation>Speichernummer</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Select the row to see its details below.</source>
        <translation>Zeile wählen, um unten ihre Details zu sehen.</translation>
    </message>
</context>
<context>
    <name>TfoBaseQuillon3</name>
    <message>
        <source>Application will be terminated.</source>
        <translation>Die Anwendung wird beendet.</translation>
    </message>
</context>
<context>
    <name>Unit_GridExport</name>
    <message>
        <source>HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <source>XML</source>
        <translation>XML</translation>
    </message>
    <message>
        <source>Excel</source>
        <translation>Excel</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Microsoft Excel</source>
        <translation>Microsoft Excel</translation>
    </message>
    <message>
        <source>The workbook could not be made: %1</source>
        <translation>Die Arbeitsmappe konnte nicht erstellt werden: %1</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>zu wenig Speicher</translation>
    </message>
    <message>
        <source>too many rows</source>
        <translation>zu viele Zeilen</translation>
    </message>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Type name</source>
        <translation>Typname</translation>
    </message>
    <message>
        <source>Primary address</source>
        <translation>Primäradresse</translation>
    </message>
    <message>
        <source>Read at</source>
        <translation>Ausgelesen am</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
</context>
<context>
    <name>Unit_MeterType</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Ardentia</source>
        <translation>Ardentia</translation>
    </message>
    <message>
        <source>Ardentia (New version)</source>
        <translation>Ardentia (New version)</translation>
    </message>
    <message>
        <source>Brisca E</source>
        <translation>Brisca E</translation>
    </message>
    <message>
        <source>Brisca E (New version) WE</source>
        <translation>Brisca E (New version) WE</translation>
    </message>
    <message>
        <source>Brisca E (New version) EE</source>
        <translation>Brisca E (New version) EE</translation>
    </message>
    <message>
        <source>Corvane E/C</source>
        <translation>Corvane E/C</translation>
    </message>
    <message>
        <source>Corvane E/C (New version)</source>
        <translation>Corvane E/C (New version)</translation>
    </message>
    <message>
        <source>Corvane M (New version)</source>
        <translation>Corvane M (New version)</translation>
    </message>
    <message>
        <source>Fennick</source>
        <translation>Fennick</translation>
    </message>
    <message>
        <source>Fennick (New version)</source>
        <translation>Fennick (New version)</translation>
    </message>
    <message>
        <source>Gallow Input 1</source>
        <translation>Gallow Input 1</translation>
    </message>
    <message>
        <source>Gallow Input 2</source>
        <translation>Gallow Input 2</translation>
    </message>
    <message>
        <source>Tavik</source>
        <translation>Tavik</translation>
    </message>
    <message>
        <source>Quenby-M</source>
        <translation>Quenby-M</translation>
    </message>
    <message>
        <source>Tavik-Lume (2008)</source>
        <translation>Tavik-Lume (2008)</translation>
    </message>
    <message>
        <source>Tavik-Lume (2011)</source>
        <translation>Tavik-Lume (2011)</translation>
    </message>
    <message>
        <source>Tavik-C0</source>
        <translation>Tavik-C0</translation>
    </message>
    <message>
        <source>Quenby-M V2</source>
        <translation>Quenby-M V2</translation>
    </message>
    <message>
        <source>Quenby-M V2.1/V2.2</source>
        <translation>Quenby-M V2.1/V2.2</translation>
    </message>
    <message>
        <source>Morrow E</source>
        <translation>Morrow E</translation>
    </message>
    <message>
        <source>KESTREL Duplex</source>
        <translation>KESTREL Duplex</translation>
    </message>
    <message>
        <source>KESTREL Encoder</source>
        <translation>KESTREL Encoder</translation>
    </message>
    <message>
        <source>Encoder XT90 MBus</source>
        <translation>Encoder XT90 MBus</translation>
    </message>
    <message>
        <source>Nimbra</source>
        <translation>Nimbra</translation>
    </message>
    <message>
        <source>RZ-7/Q</source>
        <translation>RZ-7/Q</translation>
    </message>
    <message>
        <source>Sorrel</source>
        <translation>Sorrel</translation>
    </message>
</context>
<context>
    <name>Unit_Nimbra</name>
    <message>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Oil</source>
        <translation>Öl</translation>
    </message>
    <message>
        <source>Electricity</source>
        <translation>Elektrizität</translation>
    </message>
    <message>
        <source>Gas</source>
        <translation>Gas</translation>
    </message>
    <message>
        <source>Heat outlet</source>
        <translation>Wärme (Rücklauf)</translation>
    </message>
    <message>
        <source>Steam</source>
        <translation>Dampf</translation>
    </message>
    <message>
        <source>Hot Water</source>
        <translation>Warmwasser</translation>
    </message>
    <message>
        <source>Water</source>
        <translation>Wasser</translation>
    </message>
    <message>
        <source>HCA</source>
        <translation>HKV</translation>
    </message>
    <message>
        <source>Compressed air</source>
        <translation>Druckluft</translation>
    </message>
    <message>
        <source>%1 must be from %2 to %3 (%4).</source>
        <translation>%1 muss zwischen %2 und %3 liegen (%4).</translation>
    </message>
    <message>
        <source>%1 must be a date from 2000 to 2099.</source>
        <translation>%1 muss ein Datum zwischen 2000 und 2099 sein.</translation>
    </message>
    <message>
        <source>The pulse value (shift %1, mantissa %2) is none of the list.</source>
        <translation>Die Impulswertigkeit (Verschiebung %1, Mantisse %2) ist keine der Liste.</translation>
    </message>
    <message>
        <source>The password must be a whole number of up to 8 digits.</source>
        <translation>Das Passwort muss eine ganze Zahl mit höchstens 8 Ziffern sein.</translation>
    </message>
    <message>
        <source>%1: written %2, read %3</source>
        <translation>%1: geschrieben %2, gelesen %3</translation>
    </message>
    <message>
        <source>Read error</source>
        <translation>Lesefehler</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Nimbra - Select Volume-VIF and Flow-VIF</source>
        <translation>Nimbra - Volumen-VIF und Durchfluss-VIF auswählen</translation>
    </message>
    <message>
        <source>Nimbra - Select counter(s) for reading</source>
        <translation>Nimbra - Zählwerk(e) zum Auslesen auswählen</translation>
    </message>
    <message>
        <source>Error reading current meter configuration. Default values will be used.</source>
        <translation>Fehler beim Lesen der aktuellen Zählerkonfiguration. Es werden Standardwerte verwendet.</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Schreibe</translation>
    </message>
</context>
<context>
    <name>Unit_PasswordStore</name>
    <message>
        <source>The password could not be stored in the system keyring (%1). It is kept for this session only and must be entered again after a restart.</source>
        <translation>Das Passwort konnte nicht im Schlüsselbund des Systems gespeichert werden (%1). Es gilt nur für diese Sitzung und muss nach einem Neustart erneut eingegeben werden.</translation>
    </message>
    <message>
        <source>A stored password could not be read from the system keyring (%1). The default is used instead until the keyring is available.</source>
        <translation>Ein gespeichertes Passwort konnte nicht aus dem Schlüsselbund des Systems gelesen werden (%1). Bis der Schlüsselbund verfügbar ist, gilt die Vorgabe.</translation>
    </message>
</context>
<context>
    <name>Unit_Registry</name>
    <message>
        <source>The stored value %1 of &quot;%2&quot; is outside %3 to %4; the default %5 is used.</source>
        <translation>Der gespeicherte Wert %1 von &quot;%2&quot; liegt außerhalb von %3 bis %4; der Standardwert %5 wird verwendet.</translation>
    </message>
    <message>
        <source>The stored value &quot;%1&quot; of &quot;%2&quot; is no list of supported baud rates; the default %3 is used.</source>
        <translation>Der gespeicherte Wert &quot;%1&quot; von &quot;%2&quot; ist keine Liste unterstützter Baudraten; der Standardwert %3 wird verwendet.</translation>
    </message>
    <message>
        <source>The stored value %1 of &quot;%2&quot; is no supported baud rate; the default %3 is used.</source>
        <translation>Der gespeicherte Wert %1 von &quot;%2&quot; ist keine unterstützte Baudrate; der Standardwert %3 wird verwendet.</translation>
    </message>
    <message>
        <source>The settings file %1 could not be read; it is left as it is and no setting is saved to it.</source>
        <translation>Die Einstellungsdatei %1 konnte nicht gelesen werden; sie bleibt, wie sie ist, und keine Einstellung wird in ihr gespeichert.</translation>
    </message>
    <message>
        <source>The settings could not be saved to %1 (is the disk full?); the settings file is left as it was.</source>
        <translation>Die Einstellungen konnten nicht in %1 gespeichert werden (ist der Datenträger voll?); die Einstellungsdatei bleibt, wie sie war.</translation>
    </message>
</context>
<context>
    <name>Unit_Sorrel</name>
    <message>
        <source>The Sorrel meter takes primary addresses 0 to %1 only.</source>
        <translation>Der Sorrel-Zähler nimmt nur Primäradressen von 0 bis %1 an.</translation>
    </message>
    <message>
        <source>The date and time are not valid.</source>
        <translation>Datum und Uhrzeit sind ungültig.</translation>
    </message>
    <message>
        <source>Please enter valid storage dates (day and month of a year that is not a leap year).</source>
        <translation>Bitte geben Sie gültige Stichtage ein (Tag und Monat eines Jahres, das kein Schaltjahr ist).</translation>
    </message>
    <message>
        <source>Sorrel - Reading meter, 1. packet</source>
        <translation>Sorrel - Zähler wird gelesen, 1. Paket</translation>
    </message>
    <message>
        <source>Sorrel - Break between packets...</source>
        <translation>Sorrel - Pause zwischen den Paketen...</translation>
    </message>
    <message>
        <source>Sorrel - Reading meter, 2. packet</source>
        <translation>Sorrel - Zähler wird gelesen, 2. Paket</translation>
    </message>
    <message>
        <source>Sorrel - Setting current date and time ...</source>
        <translation>Sorrel - Aktuelles Datum und Uhrzeit werden gesetzt ...</translation>
    </message>
    <message>
        <source>Sorrel - Setting storage dates ...</source>
        <translation>Sorrel - Stichtage werden gesetzt ...</translation>
    </message>
    <message>
        <source>Sorrel - Setting address to %1 ...</source>
        <translation>Sorrel - Adresse wird auf %1 gesetzt ...</translation>
    </message>
</context>
<context>
    <name>Unit_Tavik_AB</name>
    <message>
        <source>Invalid Tavik mode.</source>
        <translation>Ungültiger Tavik-Modus.</translation>
    </message>
    <message>
        <source>Reading Tavik settings...</source>
        <translation>Lese Tavik-Einstellungen...</translation>
    </message>
    <message>
        <source>Writing Tavik settings...</source>
        <translation>Schreibe Tavik-Einstellungen...</translation>
    </message>
    <message>
        <source>Invalid memory image.</source>
        <translation>Ungültiges Speicherabbild.</translation>
    </message>
</context>
<context>
    <name>Unit_Tavik_C0</name>
    <message>
        <source>Error decoding Varda protocol.</source>
        <translation>Fehler beim Dekodieren des Varda-Protokolls.</translation>
    </message>
    <message>
        <source>No answer from the meter! (Message from Vettle device.)</source>
        <translation>Keine Antwort vom Zähler! (Meldung des Vettle-Geräts.)</translation>
    </message>
    <message>
        <source>The meter ID must be eight decimal digits.</source>
        <translation>Die Zähler-ID muss aus acht Dezimalziffern bestehen.</translation>
    </message>
    <message>
        <source>The consumption must be nine digits (six of cubic metres, three of litres).</source>
        <translation>Der Verbrauch muss neun Ziffern haben (sechs für Kubikmeter, drei für Liter).</translation>
    </message>
    <message>
        <source>The resolution must be 0 (m3) or 8 (liter).</source>
        <translation>Die Auflösung muss 0 (m3) oder 8 (Liter) sein.</translation>
    </message>
    <message>
        <source>Error during configuration.</source>
        <translation>Fehler bei der Konfiguration.</translation>
    </message>
</context>
<context>
    <name>Unit_Tavik_Lume</name>
    <message>
        <source>Invalid Tavik-Lume / Quenby-M type for command byte</source>
        <translation>Ungültiger Tavik-Lume / Quenby-M-Typ für das Befehlsbyte</translation>
    </message>
    <message>
        <source>Invalid memory image.</source>
        <translation>Ungültiges Speicherabbild.</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>Opening the device...</source>
        <translation>Öffne das Gerät...</translation>
    </message>
    <message>
        <source> SERVICE MODE ! </source>
        <translation> SERVICEMODUS ! </translation>
    </message>
    <message>
        <source>Closing the device...</source>
        <translation>Schließe das Gerät...</translation>
    </message>
    <message>
        <source>Select memory</source>
        <translation>Speicher auswählen</translation>
    </message>
    <message>
        <source>Memory image received.</source>
        <translation>Speicherabbild empfangen.</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Lese</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Schreibe</translation>
    </message>
    <message>
        <source>Reading meter configuration...</source>
        <translation>Lese Zählerkonfiguration...</translation>
    </message>
    <message>
        <source>Writing meter configuration...</source>
        <translation>Schreibe Zählerkonfiguration...</translation>
    </message>
    <message>
        <source>package of the parameters</source>
        <translation>Parameterpaket</translation>
    </message>
    <message>
        <source>register value</source>
        <translation>Zählwerksstand</translation>
    </message>
    <message>
        <source>liters per rotation</source>
        <translation>Liter pro Umdrehung</translation>
    </message>
    <message>
        <source>Measured Medium</source>
        <translation>Messmedium</translation>
    </message>
    <message>
        <source>limit time for leakage</source>
        <translation>Grenzzeit für Leckage</translation>
    </message>
    <message>
        <source>leak period</source>
        <translation>Leckperiode</translation>
    </message>
    <message>
        <source>limit flow for break</source>
        <translation>Grenzdurchfluss für Rohrbruch</translation>
    </message>
    <message>
        <source>limit time for break</source>
        <translation>Grenzzeit für Rohrbruch</translation>
    </message>
    <message>
        <source>key date</source>
        <translation>Stichtag</translation>
    </message>
    <message>
        <source>billing day</source>
        <translation>Abrechnungstag</translation>
    </message>
    <message>
        <source>number of digits in register</source>
        <translation>Stellenzahl des Zählwerks</translation>
    </message>
    <message>
        <source>index format</source>
        <translation>Indexformat</translation>
    </message>
    <message>
        <source>pulse mode</source>
        <translation>Impulsmodus</translation>
    </message>
    <message>
        <source>pulse duration</source>
        <translation>Impulsdauer</translation>
    </message>
    <message>
        <source>output pulse value</source>
        <translation>Impulswertigkeit</translation>
    </message>
    <message>
        <source>Error Mask</source>
        <translation>Fehlermaske</translation>
    </message>
    <message>
        <source>telegram selection</source>
        <translation>Telegrammauswahl</translation>
    </message>
    <message>
        <source>Clear rotation counters</source>
        <translation>Umdrehungszähler löschen</translation>
    </message>
    <message>
        <source>fixed date</source>
        <translation>Stichtag</translation>
    </message>
</context>
<context>
    <name>cli_device</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Error during configuration.</source>
        <translation>Fehler bei der Konfiguration.</translation>
    </message>
    <message>
        <source>Please check the operator password.</source>
        <translation>Bitte prüfen Sie das Bedienerpasswort.</translation>
    </message>
    <message>
        <source>Communication canceled</source>
        <translation>Kommunikation abgebrochen</translation>
    </message>
</context>
<context>
    <name>cli_device_fw2</name>
    <message>
        <source>LCD positions (12-byte mask)</source>
        <translation>LCD-Positionen (12-Byte-Maske)</translation>
    </message>
    <message>
        <source>LCD positions (display words)</source>
        <translation>LCD-Positionen (Anzeigewörter)</translation>
    </message>
    <message>
        <source>shown</source>
        <translation>angezeigt</translation>
    </message>
    <message>
        <source>hidden</source>
        <translation>verborgen</translation>
    </message>
    <message>
        <source>fixed</source>
        <translation>fest</translation>
    </message>
    <message>
        <source>Counter 1</source>
        <translation>Zähler 1</translation>
    </message>
    <message>
        <source>Counter 2</source>
        <translation>Zähler 2</translation>
    </message>
    <message>
        <source>Meter ID %1%2, MBus Address %3, Fabrication Number %4, Medium %5, Index %6 %7, Pulse value %8 %9</source>
        <translation>Zähler-ID %1%2, MBus-Adresse %3, Fabrikationsnummer %4, Medium %5, Zählerstand %6 %7, Impulswert %8 %9</translation>
    </message>
    <message>
        <source>not on the MBus</source>
        <translation>nicht am MBus</translation>
    </message>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>All items</source>
        <translation>Alle Positionen</translation>
    </message>
    <message>
        <source>Minimum items</source>
        <translation>Wichtigste Positionen</translation>
    </message>
    <message>
        <source>Inlet temperature %1 °C, temperature difference %2 K</source>
        <translation>Vorlauftemperatur %1 °C, Temperaturdifferenz %2 K</translation>
    </message>
</context>
<context>
    <name>cli_device_service</name>
    <message>
        <source>The change was written to the meter but could not be confirmed.</source>
        <translation>Die Änderung wurde in den Zähler geschrieben, konnte aber nicht bestätigt werden.</translation>
    </message>
    <message>
        <source>Communication canceled</source>
        <translation>Kommunikation abgebrochen</translation>
    </message>
</context>
<context>
    <name>cli_fw2</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>FW2 - Command Read Configuration</source>
        <translation>FW2 - Befehl Konfiguration lesen</translation>
    </message>
    <message>
        <source>Ardentia meter is in compatability mode.</source>
        <translation>Der Ardentia-Zähler ist im Kompatibilitätsmodus.</translation>
    </message>
    <message>
        <source>Meter type: %1 (%2)</source>
        <translation>Zählertyp: %1 (%2)</translation>
    </message>
    <message>
        <source>Layout variant: %1</source>
        <translation>Layout-Variante: %1</translation>
    </message>
    <message>
        <source>Configuration blocks: %1</source>
        <translation>Konfigurationsblöcke: %1</translation>
    </message>
    <message>
        <source>used</source>
        <translation>verwendet</translation>
    </message>
    <message>
        <source>not used</source>
        <translation>nicht verwendet</translation>
    </message>
    <message>
        <source>Main register: %1 %2</source>
        <translation>Hauptzählwerk: %1 %2</translation>
    </message>
    <message>
        <source>Energy unit: %1, scale factor %2</source>
        <translation>Energieeinheit: %1, Skalierungsfaktor %2</translation>
    </message>
    <message>
        <source>Firmware version: %1</source>
        <translation>Firmwareversion: %1</translation>
    </message>
    <message>
        <source>Fabrication number: %1</source>
        <translation>Fabrikationsnummer: %1</translation>
    </message>
    <message>
        <source>System: %1</source>
        <translation>System: %1</translation>
    </message>
    <message>
        <source>Seal: %1</source>
        <translation>Plombe: %1</translation>
    </message>
    <message>
        <source>open for programming</source>
        <translation>zur Programmierung geöffnet</translation>
    </message>
    <message>
        <source>closed</source>
        <translation>geschlossen</translation>
    </message>
    <message>
        <source>Compiler version: %1</source>
        <translation>Compilerversion: %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>System flags: %1</source>
        <translation>Systemflags: %1</translation>
    </message>
    <message>
        <source>Scaling: %1</source>
        <translation>Skalierung: %1</translation>
    </message>
</context>
<context>
    <name>cli_history</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>This meter keeps an hourly and a daily logger: read it with &apos;logger hourly&apos; or &apos;logger daily&apos;.</source>
        <translation>Dieser Zähler führt einen Stunden- und einen Tageslogger: lesen Sie sie mit &apos;logger hourly&apos; oder &apos;logger daily&apos;.</translation>
    </message>
    <message>
        <source>This meter keeps one data logger: read it with &apos;logger data&apos;.</source>
        <translation>Dieser Zähler führt einen Datenlogger: lesen Sie ihn mit &apos;logger data&apos;.</translation>
    </message>
</context>
<context>
    <name>cli_line</name>
    <message>
        <source>The change was written to the meter but could not be confirmed.</source>
        <translation>Die Änderung wurde in den Zähler geschrieben, konnte aber nicht bestätigt werden.</translation>
    </message>
    <message>
        <source>Communication canceled</source>
        <translation>Kommunikation abgebrochen</translation>
    </message>
</context>
<context>
    <name>cli_meter</name>
    <message>
        <source>primary address %1</source>
        <translation>Primäradresse %1</translation>
    </message>
    <message>
        <source>secondary address %1</source>
        <translation>Sekundäradresse %1</translation>
    </message>
    <message>
        <source>Meter type detected: %1 (%2).</source>
        <translation>Zählertyp erkannt: %1 (%2).</translation>
    </message>
    <message>
        <source>The type of the meter at %1 could not be detected from its identification; --type N names it (quillon-cli types lists the types).</source>
        <translation>Der Typ des Zählers an %1 ließ sich aus seiner Identifikation nicht erkennen; --type N gibt ihn an (quillon-cli types listet die Typen).</translation>
    </message>
    <message>
        <source>The meter at %1 is of type %2 (%3) by its identification; quillon-cli types lists the commands of each type.</source>
        <translation>Der Zähler an %1 ist nach seiner Identifikation vom Typ %2 (%3); quillon-cli types listet die Befehle jedes Typs.</translation>
    </message>
    <message>
        <source>--type %1 (%2) does not offer it; quillon-cli types lists the commands of each type.</source>
        <translation>--type %1 (%2) bietet ihn nicht an; quillon-cli types listet die Befehle jedes Typs.</translation>
    </message>
</context>
<context>
    <name>cli_ports</name>
    <message>
        <source>No serial port was found; &apos;quillon-cli ports --all&apos; lists every number, and the settings section PortBindings binds one to a device path.</source>
        <translation>Keine serielle Schnittstelle gefunden; &apos;quillon-cli ports --all&apos; listet alle Nummern, und der Einstellungsabschnitt PortBindings bindet eine an einen Gerätepfad.</translation>
    </message>
</context>
<context>
    <name>cli_set</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>--new needs a whole number from %1 to %2</source>
        <translation>--new braucht eine ganze Zahl von %1 bis %2</translation>
    </message>
    <message>
        <source>--new needs the meter ID as eight decimal digits, e.g. 12345678</source>
        <translation>--new braucht die Zähler-ID als acht Dezimalziffern, z. B. 12345678</translation>
    </message>
    <message>
        <source>--new needs a number of at most 8 digits</source>
        <translation>--new braucht eine Zahl mit höchstens 8 Ziffern</translation>
    </message>
    <message>
        <source>--new needs YYYY-MM-DDTHH:MM or now</source>
        <translation>--new braucht JJJJ-MM-TTTHH:MM oder now</translation>
    </message>
    <message>
        <source>--new needs YYYY-MM-DD</source>
        <translation>--new braucht JJJJ-MM-TT</translation>
    </message>
    <message>
        <source>--new needs a whole number of minutes from 3 to %1, divisible by 3</source>
        <translation>--new braucht eine ganze Zahl von Minuten von 3 bis %1, durch 3 teilbar</translation>
    </message>
    <message>
        <source>--new needs a number of m3/h, 0 or more</source>
        <translation>--new braucht eine Zahl in m3/h, 0 oder mehr</translation>
    </message>
    <message>
        <source>--return and --difference need whole numbers</source>
        <translation>--return und --difference brauchen ganze Zahlen</translation>
    </message>
    <message>
        <source>--new needs 1 to 8 hexadecimal digits</source>
        <translation>--new braucht 1 bis 8 Hexadezimalziffern</translation>
    </message>
    <message>
        <source>--new is more than this meter can hold (%1 decimals)</source>
        <translation>--new ist mehr, als dieser Zähler fassen kann (%1 Nachkommastellen)</translation>
    </message>
    <message>
        <source>--new: %1 is outside the years a meter&apos;s date can carry (%2 to %3)</source>
        <translation>--new: %1 liegt außerhalb der Jahre, die ein Zählerdatum tragen kann (%2 bis %3)</translation>
    </message>
</context>
<context>
    <name>cli_types</name>
    <message>
        <source>hidden</source>
        <translation>verborgen</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Befehle:</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Maintenance tool for wired M-Bus meters.</source>
        <translation>Wartungsprogramm für drahtgebundene M-Bus-Zähler.</translation>
    </message>
    <message>
        <source>Demo bus (simulated) - %1</source>
        <translation>Demo-Bus (simuliert) - %1</translation>
    </message>
    <message>
        <source>Work on the simulated demo bus.</source>
        <translation>Am simulierten Demo-Bus arbeiten.</translation>
    </message>
    <message>
        <source>Scenario file of the simulated bus.</source>
        <translation>Szenariodatei des simulierten Busses.</translation>
    </message>
    <message>
        <source>The demo bus could not be started: %1</source>
        <translation>Der Demo-Bus konnte nicht gestartet werden: %1</translation>
    </message>
</context>
<context>
    <name>ui_operation_runner</name>
    <message>
        <source>Unknown failure.</source>
        <translation>Unbekannter Fehler.</translation>
    </message>
</context>
<context>
    <name>un_cmm</name>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Source: %1, Current setup: %2</source>
        <translation>Quelle: %1, aktuelle Einstellung: %2</translation>
    </message>
    <message>
        <source>Connected to</source>
        <translation>Verbunden mit</translation>
    </message>
    <message>
        <source>Disconnected.</source>
        <translation>Getrennt.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbinde...</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Verbindung wird getrennt...</translation>
    </message>
    <message>
        <source>Disconnected from</source>
        <translation>Getrennt von</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>Sende...</translation>
    </message>
    <message>
        <source>No response.</source>
        <translation>Keine Antwort.</translation>
    </message>
    <message>
        <source>Communication terminated by the user.</source>
        <translation>Kommunikation vom Benutzer abgebrochen.</translation>
    </message>
    <message>
        <source>Waiting for answer...</source>
        <translation>Warten auf Antwort...</translation>
    </message>
    <message>
        <source>Receiving...</source>
        <translation>Empfange...</translation>
    </message>
    <message>
        <source>Device is not responding.</source>
        <translation>Das Gerät antwortet nicht.</translation>
    </message>
    <message>
        <source>Response is invalid or incomplete.</source>
        <translation>Antwort ungültig oder unvollständig.</translation>
    </message>
    <message>
        <source>Timeout expired.</source>
        <translation>Zeitlimit abgelaufen.</translation>
    </message>
    <message>
        <source>Connection lost.</source>
        <translation>Verbindung verloren.</translation>
    </message>
    <message>
        <source>(discarded)</source>
        <translation>(verworfen)</translation>
    </message>
</context>
<context>
    <name>un_cmm_factory</name>
    <message>
        <source>Invalid port (%1).</source>
        <translation>Ungültiger Port (%1).</translation>
    </message>
</context>
<context>
    <name>un_cmm_rs232</name>
    <message>
        <source>Invalid baudrate (%1).</source>
        <translation>Ungültige Baudrate (%1).</translation>
    </message>
    <message>
        <source>Invalid parity (%1).</source>
        <translation>Ungültige Parität (%1).</translation>
    </message>
    <message>
        <source>Invalid stopbits (%1).</source>
        <translation>Ungültige Stoppbits (%1).</translation>
    </message>
    <message>
        <source>COM port</source>
        <translation>COM-Port</translation>
    </message>
    <message>
        <source>Invalid port number (COM%1)</source>
        <translation>Ungültige Schnittstellennummer (COM%1)</translation>
    </message>
    <message>
        <source>Can&apos;t open device %1</source>
        <translation>Gerät %1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Can&apos;t open device COM%1</source>
        <translation>Gerät COM%1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Error setting parameters from DCB</source>
        <translation>Fehler beim Setzen der Leitungsparameter</translation>
    </message>
    <message>
        <source>Connection to the port lost.</source>
        <translation>Verbindung zum Port verloren.</translation>
    </message>
    <message>
        <source>Changing baudrate ...</source>
        <translation>Ändere Baudrate ...</translation>
    </message>
    <message>
        <source>Changing parity ...</source>
        <translation>Ändere Parität ...</translation>
    </message>
    <message>
        <source>Changing data bits ...</source>
        <translation>Ändere Datenbits ...</translation>
    </message>
    <message>
        <source>Setting DTR...</source>
        <translation>DTR wird gesetzt...</translation>
    </message>
    <message>
        <source>Clearing DTR...</source>
        <translation>DTR wird zurückgesetzt...</translation>
    </message>
    <message>
        <source>Setting RTS...</source>
        <translation>RTS wird gesetzt...</translation>
    </message>
    <message>
        <source>Clearing RTS...</source>
        <translation>RTS wird zurückgesetzt...</translation>
    </message>
    <message>
        <source>To get access on Linux, add your user to the group &quot;dialout&quot; (sudo usermod -aG dialout $USER, then log in again), or install the udev rule 60-quillon3-mbus.rules of the package.</source>
        <translation>Für den Zugriff unter Linux nehmen Sie Ihren Benutzer in die Gruppe &quot;dialout&quot; auf (sudo usermod -aG dialout $USER, danach neu anmelden) oder installieren die udev-Regel 60-quillon3-mbus.rules aus dem Paket.</translation>
    </message>
    <message>
        <source>The reply window of %1 ms at %2 baud is shorter than the %3 ms in which EN 13757-2 lets a meter answer (330 bit times + 50 ms after the request): meters may be missed.</source>
        <translation>Das Antwortfenster von %1 ms bei %2 Baud ist kürzer als die %3 ms, in denen ein Zähler nach EN 13757-2 antworten darf (330 Bitzeiten + 50 ms nach der Anfrage): Zähler können übersehen werden.</translation>
    </message>
    <message>
        <source>(no device node: bind COM%1 to one in the settings section PortBindings)</source>
        <translation>(kein Geräteknoten: COM%1 im Einstellungsabschnitt PortBindings an einen Gerätepfad binden)</translation>
    </message>
</context>
<context>
    <name>un_cmm_tcp</name>
    <message>
        <source>Invalid gateway address (%1).</source>
        <translation>Ungültige Gateway-Adresse (%1).</translation>
    </message>
    <message>
        <source>TCP gateway</source>
        <translation>TCP-Gateway</translation>
    </message>
    <message>
        <source>Can&apos;t connect to %1</source>
        <translation>Keine Verbindung zu %1</translation>
    </message>
    <message>
        <source>The gateway closed the connection.</source>
        <translation>Das Gateway hat die Verbindung geschlossen.</translation>
    </message>
    <message>
        <source>Connection to the gateway lost.</source>
        <translation>Verbindung zum Gateway verloren.</translation>
    </message>
</context>
<context>
    <name>un_command_flows</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Command is not supported for this firmware version.</source>
        <translation>Der Befehl wird für diese Firmwareversion nicht unterstützt.</translation>
    </message>
    <message>
        <source>Please use the following command :</source>
        <translation>Bitte verwenden Sie folgenden Befehl :</translation>
    </message>
    <message>
        <source>Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes were made please read the meter again.</source>
        <translation>Befehl erfolgreich ausgeführt. Der Zähler hat alle Anfragen bestätigt. Um sicherzugehen, dass die Änderungen übernommen wurden, lesen Sie den Zähler bitte erneut aus.</translation>
    </message>
    <message>
        <source>Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes were made please check the display of the meter.</source>
        <translation>Befehl erfolgreich ausgeführt. Der Zähler hat alle Anfragen bestätigt. Um sicherzugehen, dass die Änderungen übernommen wurden, prüfen Sie bitte die Anzeige des Zählers.</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>You have not changed the address. No action will be taken.</source>
        <translation>Sie haben die Adresse nicht geändert. Es wird nichts ausgeführt.</translation>
    </message>
    <message>
        <source>Set meter ID</source>
        <translation>Zähler-ID setzen</translation>
    </message>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>Invalid entry</source>
        <translation>Ungültige Eingabe</translation>
    </message>
    <message>
        <source>Set customer location</source>
        <translation>Kundennummer setzen</translation>
    </message>
    <message>
        <source>Customer location</source>
        <translation>Kundenstandort</translation>
    </message>
    <message>
        <source>The date can be set only forward for this type of the meter.</source>
        <translation>Bei diesem Zählertyp kann das Datum nur vorwärts gestellt werden.</translation>
    </message>
    <message>
        <source>Password is already set. It is not possible to change it.</source>
        <translation>Das Passwort ist bereits gesetzt. Es kann nicht geändert werden.</translation>
    </message>
    <message>
        <source>Command requires</source>
        <translation>Der Befehl erfordert</translation>
    </message>
    <message>
        <source>Open System, primary Circulation</source>
        <translation>Offenes System, Primärzirkulation</translation>
    </message>
    <message>
        <source>Closed System, Czech Feature</source>
        <translation>Geschlossenes System, tschechische Variante</translation>
    </message>
    <message>
        <source>A meter&apos;s date holds the years 2001 to 2099 only: %1 cannot be written.</source>
        <translation>Das Datum eines Zählers fasst nur die Jahre 2001 bis 2099: %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The acknowledge did not come, but the meter shows the new value.</source>
        <translation>Die Quittung kam nicht, aber der Zähler zeigt den neuen Wert.</translation>
    </message>
    <message>
        <source>The meter does not show the new value: it did not take the change.</source>
        <translation>Der Zähler zeigt den neuen Wert nicht: Er hat die Änderung nicht übernommen.</translation>
    </message>
    <message>
        <source>The meter acknowledged the change.</source>
        <translation>Der Zähler hat die Änderung quittiert.</translation>
    </message>
    <message>
        <source>It could not be read back afterwards, so the change is not confirmed. Please read the meter.</source>
        <translation>Er konnte danach nicht zurückgelesen werden, die Änderung ist daher nicht bestätigt. Bitte lesen Sie den Zähler aus.</translation>
    </message>
    <message>
        <source>Whether the meter took the change cannot be read back: it is not confirmed.</source>
        <translation>Ob der Zähler die Änderung übernommen hat, lässt sich nicht zurücklesen: Sie ist nicht bestätigt.</translation>
    </message>
    <message>
        <source>Reading the meter back...</source>
        <translation>Zähler wird zurückgelesen...</translation>
    </message>
    <message>
        <source>Address %1 is in use by %2.</source>
        <translation>Adresse %1 ist belegt durch %2.</translation>
    </message>
    <message>
        <source>Checking that address %1 is free...</source>
        <translation>Prüfen, ob Adresse %1 frei ist...</translation>
    </message>
    <message>
        <source>a meter whose answer could not be read</source>
        <translation>einen Zähler, dessen Antwort nicht gelesen werden konnte</translation>
    </message>
    <message>
        <source>Invalid primary address %1.</source>
        <translation>Ungültige Primäradresse %1.</translation>
    </message>
    <message>
        <source>A password of 0 is no password: please enter another one.</source>
        <translation>Ein Passwort 0 ist kein Passwort: Bitte geben Sie ein anderes ein.</translation>
    </message>
    <message>
        <source>Cancelled before anything was sent.</source>
        <translation>Abgebrochen, bevor etwas gesendet wurde.</translation>
    </message>
</context>
<context>
    <name>un_commands</name>
    <message>
        <source>Readout Start</source>
        <translation>Auslesen starten</translation>
    </message>
    <message>
        <source>This command reads the meter using REQ_UD2 request and current meter parameters. If successful then obtained results are shown in a result window.</source>
        <translation>Dieser Befehl liest den Zähler mit REQ_UD2 und den aktuellen Zählerparametern aus. Bei Erfolg erscheinen die Ergebnisse im Ergebnisfenster.</translation>
    </message>
    <message>
        <source>Set primary MBus address</source>
        <translation>Primäre M-Bus-Adresse setzen</translation>
    </message>
    <message>
        <source>Primary address is used to distinguish meters while sending mbus requests. It should be unique among meters connected to the same serial line (COM). Its range is from 0 to 250. Every meter listen also at broadcast address 254. If  the search utility (File/Search for meters) cannot find any meter, it could be due to primary address conflict. In this case connect the meters one by one and set their addresses to be unique or use secondary address scan method (Tools/Options - Scanning).</source>
        <translation>Die Primäradresse unterscheidet die Zähler bei M-Bus-Anfragen. Sie sollte unter den Zählern an derselben seriellen Leitung (COM) eindeutig sein. Ihr Bereich ist 0 bis 250. Jeder Zähler hört auch auf die Broadcast-Adresse 254. Findet die Zählersuche (Datei/Zählersuche) keinen Zähler, kann ein Adresskonflikt die Ursache sein. Schließen Sie die Zähler dann einzeln an und geben Sie ihnen eindeutige Adressen, oder suchen Sie nach Sekundäradressen (Extras/Optionen - Zählersuche).</translation>
    </message>
    <message>
        <source>Set meter ID</source>
        <translation>Zähler-ID setzen</translation>
    </message>
    <message>
        <source>Use this command to change the meter identification number. Together with manufacturer code, version number and medium code forms a secondary MBus address. Secondary address should be unique among all meters.</source>
        <translation>Mit diesem Befehl ändern Sie die Identnummer des Zählers. Zusammen mit Herstellercode, Versionsnummer und Mediumcode bildet sie die sekundäre M-Bus-Adresse, die unter allen Zählern eindeutig sein sollte.</translation>
    </message>
    <message>
        <source>Set customer location</source>
        <translation>Kundennummer setzen</translation>
    </message>
    <message>
        <source>This number is an additional value to identify the meter.</source>
        <translation>Diese Nummer ist ein zusätzlicher Wert zur Kennzeichnung des Zählers.</translation>
    </message>
    <message>
        <source>Set system date and time</source>
        <translation>Datum und Uhrzeit setzen</translation>
    </message>
    <message>
        <source>This command sets meter&apos;s system date and time.</source>
        <translation>Dieser Befehl stellt Datum und Uhrzeit des Zählers.</translation>
    </message>
    <message>
        <source>Set averaging duration</source>
        <translation>Mittelungsdauer setzen</translation>
    </message>
    <message>
        <source>It is the time interval in which the values dependent on time change (e.g. flow rate, power) are calculated. The smallest unit  of this interval is approximatelly 3 minutes.</source>
        <translation>Das Zeitintervall, über das zeitabhängige Werte (z. B. Durchfluss, Leistung) berechnet werden. Die kleinste Einheit dieses Intervalls beträgt etwa 3 Minuten.</translation>
    </message>
    <message>
        <source>Reset min/max values</source>
        <translation>Min./Max.-Werte zurücksetzen</translation>
    </message>
    <message>
        <source>Use this command to clear all maximum and minimum values stored in meter&apos;s memory.</source>
        <translation>Mit diesem Befehl löschen Sie alle im Zähler gespeicherten Höchst- und Mindestwerte.</translation>
    </message>
    <message>
        <source>Clear errors</source>
        <translation>Fehler löschen</translation>
    </message>
    <message>
        <source>Clears several errorwords and counted up errorstates.</source>
        <translation>Löscht die Fehlerwörter und die gezählten Fehlerzustände.</translation>
    </message>
    <message>
        <source>Set LCD option</source>
        <translation>LCD-Option setzen</translation>
    </message>
    <message>
        <source>Allows to set how many information will LCD display. With this command you can either hide all LCD positions (LCD will display a minimum of the most important values) or  open all LCD positions (in this case LCD will display all possible values).</source>
        <translation>Legt fest, wie viel die Anzeige zeigt. Mit diesem Befehl lassen sich alle Anzeigepositionen ausblenden (die Anzeige zeigt nur die wichtigsten Werte) oder alle öffnen (die Anzeige zeigt alle möglichen Werte).</translation>
    </message>
    <message>
        <source>Set tariff parameters</source>
        <translation>Tarifparameter setzen</translation>
    </message>
    <message>
        <source>Allows  enabling tariff function on meter and setting a tariff counting condition. If the condition is satisfied the meter count then medium flow according to different tariff.</source>
        <translation>Schaltet die Tariffunktion des Zählers ein und legt die Tarifbedingung fest. Ist die Bedingung erfüllt, zählt der Zähler den Durchfluss im anderen Tarif.</translation>
    </message>
    <message>
        <source>Set storage date</source>
        <translation>Stichtag setzen</translation>
    </message>
    <message>
        <source>At that date, the meter copies the registered amount and stores it in a second memory.</source>
        <translation>An diesem Datum kopiert der Zähler den erfassten Stand in einen zweiten Speicher.</translation>
    </message>
    <message>
        <source>Read data logger values</source>
        <translation>Datenlogger auslesen</translation>
    </message>
    <message>
        <source>This command reads meter&apos;s EEPROM to obtain stored data logger values.</source>
        <translation>Dieser Befehl liest das EEPROM des Zählers, um die gespeicherten Datenloggerwerte zu erhalten.</translation>
    </message>
    <message>
        <source>Set bus credit</source>
        <translation>Bus-Kredit setzen</translation>
    </message>
    <message>
        <source>When you set buss credit on, the meter will answer only 16 mbus requests a day. After  answering the last request thhe meter turns to a sleep mode and save so the battery power. The meter will then wake up again at midnight next day.</source>
        <translation>Mit eingeschaltetem Buskredit beantwortet der Zähler nur 16 M-Bus-Anfragen am Tag. Nach der letzten Antwort geht er in den Ruhezustand und schont so die Batterie. Um Mitternacht wacht er wieder auf.</translation>
    </message>
    <message>
        <source>Select readout telegrams</source>
        <translation>Auslesetelegramme auswählen</translation>
    </message>
    <message>
        <source>This command specifies the format of REQ_UD2 answer telegram.</source>
        <translation>Dieser Befehl legt das Format des Antworttelegramms auf REQ_UD2 fest.</translation>
    </message>
    <message>
        <source>Collision detection</source>
        <translation>Kollisionserkennung</translation>
    </message>
    <message>
        <source>This command allows to enable or disable collision detection</source>
        <translation>Dieser Befehl schaltet die Kollisionserkennung ein oder aus</translation>
    </message>
    <message>
        <source>Set password</source>
        <translation>Passwort setzen</translation>
    </message>
    <message>
        <source>This command sets a password for changing meter&apos;s system date and time.</source>
        <translation>Dieser Befehl setzt ein Passwort für das Ändern von Datum und Uhrzeit des Zählers.</translation>
    </message>
    <message>
        <source>Set cooling meter params</source>
        <translation>Kältezählerparameter setzen</translation>
    </message>
    <message>
        <source>This command programs the meter to count consumption of cooling energy.</source>
        <translation>Dieser Befehl programmiert den Zähler auf das Zählen von Kälteenergie.</translation>
    </message>
    <message>
        <source>Set pulse input params</source>
        <translation>Impulseingänge einstellen</translation>
    </message>
    <message>
        <source>Set pulse output params</source>
        <translation>Impulsausgänge einstellen</translation>
    </message>
    <message>
        <source>Device configuration</source>
        <translation>Gerätekonfiguration</translation>
    </message>
    <message>
        <source>Displays a dialog which allows to modify some device parameters in one time.</source>
        <translation>Zeigt einen Dialog, in dem mehrere Geräteparameter auf einmal geändert werden.</translation>
    </message>
    <message>
        <source>Data Logger Setup</source>
        <translation>Datenlogger einrichten</translation>
    </message>
    <message>
        <source>Set the parameters for data logger</source>
        <translation>Parameter des Datenloggers einstellen</translation>
    </message>
    <message>
        <source>Choose Battery Type</source>
        <translation>Batterietyp wählen</translation>
    </message>
    <message>
        <source>Choose battery type of the meter battery</source>
        <translation>Batterietyp der Zählerbatterie wählen</translation>
    </message>
    <message>
        <source>Read daily consumption</source>
        <translation>Tagesverbrauch lesen</translation>
    </message>
    <message>
        <source>This command reads meter&apos;s EEPROM to obtain stored daily readings. Values and also their graphic representations will be displayed in separate tabs of Results window.</source>
        <translation>Dieser Befehl liest das EEPROM des Zählers, um die gespeicherten Tageswerte zu erhalten. Die Werte und ihre grafische Darstellung erscheinen auf eigenen Karten des Ergebnisfensters.</translation>
    </message>
    <message>
        <source>Set correction factor</source>
        <translation>Korrekturfaktor setzen</translation>
    </message>
    <message>
        <source>This command programs the meter correction factor for water-antifreeze-mixtures.</source>
        <translation>Dieser Befehl programmiert den Korrekturfaktor des Zählers für Wasser-Frostschutz-Gemische.</translation>
    </message>
    <message>
        <source>Set simulated temperatures</source>
        <translation>Simulierte Temperaturen setzen</translation>
    </message>
    <message>
        <source>This command sets the simulated return temperature and the (simulated) minimal temperature difference.</source>
        <translation>Dieser Befehl setzt die simulierte Rücklauftemperatur und die (simulierte) kleinste Temperaturdifferenz.</translation>
    </message>
    <message>
        <source>Set flow threshold</source>
        <translation>Durchflussschwelle setzen</translation>
    </message>
    <message>
        <source>This command sets the flow threshold for counting volume difference of external water circulation.</source>
        <translation>Dieser Befehl setzt die Durchflussschwelle für das Zählen der Volumendifferenz einer externen Wasserzirkulation.</translation>
    </message>
    <message>
        <source>Set Baud Rate 300</source>
        <translation>Baudrate 300 setzen</translation>
    </message>
    <message>
        <source>Change baud rate to 300 Baud.</source>
        <translation>Baudrate auf 300 Baud ändern.</translation>
    </message>
    <message>
        <source>Set Baud Rate 2400</source>
        <translation>Baudrate 2400 setzen</translation>
    </message>
    <message>
        <source>Change baud rate to 2400 Baud.</source>
        <translation>Baudrate auf 2400 Baud ändern.</translation>
    </message>
    <message>
        <source>No meter selected. Please select a meter first.</source>
        <translation>Kein Zähler ausgewählt. Bitte wählen Sie zuerst einen Zähler.</translation>
    </message>
    <message>
        <source>This meter type does not support secondary addressing for this command. Please use primary address.</source>
        <translation>Dieser Zählertyp unterstützt für diesen Befehl keine Sekundäradressierung. Bitte die Primäradresse verwenden.</translation>
    </message>
    <message>
        <source>It is recommended that you read the meter before starting this </source>
        <translation>Es wird empfohlen, den Zähler vor diesem </translation>
    </message>
    <message>
        <source>command. This is necessary to get the current value of the </source>
        <translation>Befehl auszulesen. Nur so erhalten Sie den aktuellen Wert des </translation>
    </message>
    <message>
        <source>parameter you want to set.</source>
        <translation>Parameters, den Sie setzen wollen.</translation>
    </message>
</context>
<context>
    <name>un_communication</name>
    <message>
        <source>Kestrel - Select mixed protocol</source>
        <translation>Kestrel - Gemischtes Protokoll wählen</translation>
    </message>
    <message>
        <source>Kestrel - Switch to mixed protocol</source>
        <translation>Kestrel - Auf gemischtes Protokoll umschalten</translation>
    </message>
    <message>
        <source>Meter type does not match (found %1).</source>
        <translation>Der Zählertyp stimmt nicht überein (gefunden: %1).</translation>
    </message>
    <message>
        <source>The stored address range %1 to %2 is reversed; the default range %3 to %4 is used.</source>
        <translation>Der gespeicherte Adressbereich %1 bis %2 ist vertauscht; der Standardbereich %3 bis %4 wird verwendet.</translation>
    </message>
    <message>
        <source>Communication terminated by the user.</source>
        <translation>Kommunikation vom Benutzer abgebrochen.</translation>
    </message>
    <message>
        <source>Do you want to select another COM?</source>
        <translation>Möchten Sie einen anderen COM-Port wählen?</translation>
    </message>
    <message>
        <source>Sending wakeup sequence...</source>
        <translation>Weckfolge wird gesendet...</translation>
    </message>
    <message>
        <source>Scanning COM%1...</source>
        <translation>Suche an COM%1...</translation>
    </message>
    <message>
        <source>Scanning %1...</source>
        <translation>Suche an %1...</translation>
    </message>
    <message>
        <source>Searching for meters...</source>
        <translation>Suche nach Zählern...</translation>
    </message>
    <message>
        <source>ID %1</source>
        <translation>ID %1</translation>
    </message>
    <message>
        <source>secondary address %1</source>
        <translation>Sekundäradresse %1</translation>
    </message>
    <message>
        <source>address %1</source>
        <translation>Adresse %1</translation>
    </message>
    <message>
        <source>The meter at %1 is not the one chosen: %2 was expected, %3 answered. Nothing more is sent to it.</source>
        <translation>Der Zähler an %1 ist nicht der gewählte: Erwartet wurde %2, geantwortet hat %3. Es wird nichts weiter an ihn gesendet.</translation>
    </message>
    <message>
        <source>Checking the identity of the meter...</source>
        <translation>Identität des Zählers wird geprüft...</translation>
    </message>
    <message>
        <source>primary address %1</source>
        <translation>Primäradresse %1</translation>
    </message>
    <message>
        <source>No answer to the identity check of the meter at %1 (the readout before the command):</source>
        <translation>Keine Antwort auf die Identitätsprüfung des Zählers an %1 (die Auslesung vor dem Befehl):</translation>
    </message>
</context>
<context>
    <name>un_fw2</name>
    <message>
        <source>Invalid memory image.</source>
        <translation>Ungültiges Speicherabbild.</translation>
    </message>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Command is not supported for this firmware version.</source>
        <translation>Der Befehl wird für diese Firmwareversion nicht unterstützt.</translation>
    </message>
    <message>
        <source>Firmware version is not supported.</source>
        <translation>Die Firmwareversion wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>Password is not correct.</source>
        <translation>Das Passwort ist nicht korrekt.</translation>
    </message>
    <message>
        <source>Meter is not opened for programming (seal closed).</source>
        <translation>Der Zähler ist nicht zur Programmierung geöffnet (Plombe geschlossen).</translation>
    </message>
    <message>
        <source>Select memory</source>
        <translation>Speicher auswählen</translation>
    </message>
    <message>
        <source>Memory image received.</source>
        <translation>Speicherabbild empfangen.</translation>
    </message>
    <message>
        <source>Reading RAM (%1 bytes at address %2)...</source>
        <translation>Lese RAM (%1 Bytes ab Adresse %2)...</translation>
    </message>
    <message>
        <source>Reading EEPROM (%1 bytes at address %2)...</source>
        <translation>Lese EEPROM (%1 Bytes ab Adresse %2)...</translation>
    </message>
    <message>
        <source>Reading meter&apos;s memory...</source>
        <translation>Lese Zählerspeicher...</translation>
    </message>
    <message>
        <source>Writing to meter&apos;s memory...</source>
        <translation>Schreibe in den Zählerspeicher...</translation>
    </message>
    <message>
        <source>Reading current settings...</source>
        <translation>Lese aktuelle Einstellungen...</translation>
    </message>
    <message>
        <source>Reading Compiler Version...</source>
        <translation>Lese Compilerversion...</translation>
    </message>
    <message>
        <source>Reading fabrication number...</source>
        <translation>Lese Fabrikationsnummer...</translation>
    </message>
    <message>
        <source>Reading password...</source>
        <translation>Lese Passwort...</translation>
    </message>
    <message>
        <source>Reading cooling meter settings...</source>
        <translation>Lese Kältezähler-Einstellungen...</translation>
    </message>
    <message>
        <source>Writing cooling meter settings...</source>
        <translation>Schreibe Kältezähler-Einstellungen...</translation>
    </message>
    <message>
        <source>Reading correction factor...</source>
        <translation>Lese Korrekturfaktor...</translation>
    </message>
    <message>
        <source>Writing correction factor...</source>
        <translation>Schreibe Korrekturfaktor...</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>FW2 - Command Read Configuration</source>
        <translation>FW2 - Befehl Konfiguration lesen</translation>
    </message>
    <message>
        <source>Finished reading CompilerVersion = </source>
        <translation>Compilerversion gelesen = </translation>
    </message>
    <message>
        <source>Ardentia meter is in compatability mode.</source>
        <translation>Der Ardentia-Zähler ist im Kompatibilitätsmodus.</translation>
    </message>
    <message>
        <source>To continue the compatability must be switched OFF.</source>
        <translation>Um fortzufahren, muss die Kompatibilität ausgeschaltet werden.</translation>
    </message>
    <message>
        <source>Please do not forget to switch the compatability mode ON when programming is finished.</source>
        <translation>Bitte vergessen Sie nicht, den Kompatibilitätsmodus nach der Programmierung wieder einzuschalten.</translation>
    </message>
    <message>
        <source>Do you want to continue?</source>
        <translation>Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Communication canceled</source>
        <translation>Kommunikation abgebrochen</translation>
    </message>
    <message>
        <source>Selecting readout telegrams...</source>
        <translation>Auslesetelegramme werden ausgewählt...</translation>
    </message>
    <message>
        <source>The correction factor must range from %1 to %2: %3 cannot be written.</source>
        <translation>Der Korrekturfaktor muss zwischen %1 und %2 liegen: %3 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The inlet temperature %1 cannot be written.</source>
        <translation>Die Vorlauftemperatur %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The temperature difference must be a number of 0 or more: %1 cannot be written.</source>
        <translation>Die Temperaturdifferenz muss eine Zahl ab 0 sein: %1 kann nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>un_fw2_config</name>
    <message>
        <source>Closed System, external Circulation / Standard</source>
        <translation>Geschlossenes System, externe Zirkulation / Standard</translation>
    </message>
    <message>
        <source>Open System, primary Circulation</source>
        <translation>Offenes System, Primärzirkulation</translation>
    </message>
    <message>
        <source>Closed System, Romanian Feature</source>
        <translation>Geschlossenes System, rumänische Variante</translation>
    </message>
    <message>
        <source>Closed System, Czech Feature</source>
        <translation>Geschlossenes System, tschechische Variante</translation>
    </message>
    <message>
        <source>Closed System, no calculation of differences</source>
        <translation>Geschlossenes System, ohne Differenzberechnung</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Invalid value of %1.</source>
        <translation>Ungültiger Wert von %1.</translation>
    </message>
    <message>
        <source>Unknown field %1.</source>
        <translation>Unbekanntes Feld %1.</translation>
    </message>
</context>
<context>
    <name>un_fw2_history_flows</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes were made please read the meter again.</source>
        <translation>Befehl erfolgreich ausgeführt. Der Zähler hat alle Anfragen bestätigt. Um sicherzugehen, dass die Änderungen übernommen wurden, lesen Sie den Zähler bitte erneut aus.</translation>
    </message>
    <message>
        <source>The meter does not show the new data logger settings: it did not take the change.</source>
        <translation>Der Zähler zeigt die neuen Datenlogger-Einstellungen nicht: Er hat die Änderung nicht übernommen.</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
</context>
<context>
    <name>un_fw2_history_model</name>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>DT</source>
        <translation>DT</translation>
    </message>
    <message>
        <source>Energy</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volumen</translation>
    </message>
    <message>
        <source>E Tarrif</source>
        <translation>E Tarif</translation>
    </message>
    <message>
        <source>E Cooling</source>
        <translation>E Kühlung</translation>
    </message>
    <message>
        <source>Counter 1</source>
        <translation>Zähler 1</translation>
    </message>
    <message>
        <source>Counter 2</source>
        <translation>Zähler 2</translation>
    </message>
    <message>
        <source>T1</source>
        <translation>T1</translation>
    </message>
    <message>
        <source>T2</source>
        <translation>T2</translation>
    </message>
    <message>
        <source>Td</source>
        <translation>Td</translation>
    </message>
    <message>
        <source>Flow</source>
        <translation>Durchfluss</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Error Mask</source>
        <translation>Fehlermaske</translation>
    </message>
    <message>
        <source>Failure Time</source>
        <translation>Fehlerzeit</translation>
    </message>
    <message>
        <source>Power Failure Time</source>
        <translation>Stromausfallzeit</translation>
    </message>
    <message>
        <source>Idle Time</source>
        <translation>Leerlaufzeit</translation>
    </message>
    <message>
        <source>Mass</source>
        <translation>Masse</translation>
    </message>
    <message>
        <source>Mass Flow</source>
        <translation>Massenstrom</translation>
    </message>
    <message>
        <source>Volume Control</source>
        <translation>Volumen Kontrolle</translation>
    </message>
    <message>
        <source>Mass Control</source>
        <translation>Masse Kontrolle</translation>
    </message>
    <message>
        <source>Volume Flow Control</source>
        <translation>Volumenstrom Kontrolle</translation>
    </message>
    <message>
        <source>Mass Flow Control</source>
        <translation>Massenstrom Kontrolle</translation>
    </message>
    <message>
        <source>Mass Flow Difference</source>
        <translation>Massenstrom Differenz</translation>
    </message>
    <message>
        <source>Volume Flow Circuit In</source>
        <translation>Volumenstrom Kreis Eingang</translation>
    </message>
    <message>
        <source>Volume Flow Circuit Out</source>
        <translation>Volumenstrom Kreis Ausgang</translation>
    </message>
    <message>
        <source>Volume Circuit In</source>
        <translation>Volumen Kreis Eingang</translation>
    </message>
    <message>
        <source>Volume Circuit Out</source>
        <translation>Volumen Kreis Ausgang</translation>
    </message>
    <message>
        <source>Volume Circuit Difference Limit</source>
        <translation>Volumen Kreis Differenzgrenze</translation>
    </message>
    <message>
        <source>Error Track DT</source>
        <translation>Fehlerverlauf DT</translation>
    </message>
</context>
<context>
    <name>un_fw2_lcd</name>
    <message>
        <source>Set LCD positions</source>
        <translation>LCD-Positionen setzen</translation>
    </message>
    <message>
        <source>User Level</source>
        <translation>Benutzerebene</translation>
    </message>
    <message>
        <source>Appointed Date Level</source>
        <translation>Stichtagsebene</translation>
    </message>
    <message>
        <source>Statistics Level I</source>
        <translation>Statistikebene I</translation>
    </message>
    <message>
        <source>Archive Level</source>
        <translation>Archivebene</translation>
    </message>
    <message>
        <source>Statistics Level II</source>
        <translation>Statistikebene II</translation>
    </message>
    <message>
        <source>Service Level</source>
        <translation>Serviceebene</translation>
    </message>
    <message>
        <source>Service Level I</source>
        <translation>Serviceebene I</translation>
    </message>
    <message>
        <source>Control Level</source>
        <translation>Kontrollebene</translation>
    </message>
    <message>
        <source>Service Level II</source>
        <translation>Serviceebene II</translation>
    </message>
    <message>
        <source>Setup Level</source>
        <translation>Einstellebene</translation>
    </message>
    <message>
        <source>Closed System / Standard</source>
        <translation>Geschlossenes System / Standard</translation>
    </message>
    <message>
        <source>Open System</source>
        <translation>Offenes System</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>%1 is not an LCD positions profile: such a file holds exactly 12 bytes.</source>
        <translation>%1 ist kein Profil der LCD-Positionen: eine solche Datei enthält genau 12 Bytes.</translation>
    </message>
    <message>
        <source>LCD positions profile (*.lcd)</source>
        <translation>Profil der LCD-Positionen (*.lcd)</translation>
    </message>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Reading LCD positions...</source>
        <translation>Lese LCD-Positionen...</translation>
    </message>
    <message>
        <source>Setting LCD positions...</source>
        <translation>Setze LCD-Positionen...</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>The LCD positions mask must be 12 bytes.</source>
        <translation>Die Maske der LCD-Positionen muss 12 Bytes haben.</translation>
    </message>
    <message>
        <source>Selection of folowing level</source>
        <translation>Auswahl der nächsten Ebene</translation>
    </message>
    <message>
        <source>Error display</source>
        <translation>Fehleranzeige</translation>
    </message>
    <message>
        <source>Cumulated heat energy</source>
        <translation>Kumulierte Wärmeenergie</translation>
    </message>
    <message>
        <source>Heat/cooling energy cumulated on appointed date</source>
        <translation>Wärme-/Kälteenergie kumuliert am Stichtag</translation>
    </message>
    <message>
        <source>Cumulated volume</source>
        <translation>Kumuliertes Volumen</translation>
    </message>
    <message>
        <source>Display test</source>
        <translation>Anzeigetest</translation>
    </message>
    <message>
        <source>Pulse value of flow rate sensor</source>
        <translation>Impulswert des Durchflusssensors</translation>
    </message>
    <message>
        <source>Tariff function: consumption of heat energy</source>
        <translation>Tariffunktion: Verbrauch Wärmeenergie</translation>
    </message>
    <message>
        <source>Tariff function: consumption of cold energy</source>
        <translation>Tariffunktion: Verbrauch Kälteenergie</translation>
    </message>
    <message>
        <source>Consumption on external counter 1</source>
        <translation>Verbrauch externer Zähler 1</translation>
    </message>
    <message>
        <source>Consumption on external counter 2</source>
        <translation>Verbrauch externer Zähler 2</translation>
    </message>
    <message>
        <source>Volume Flow</source>
        <translation>Volumenstrom</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Inlet temperature</source>
        <translation>Vorlauftemperatur</translation>
    </message>
    <message>
        <source>Return temperature</source>
        <translation>Rücklauftemperatur</translation>
    </message>
    <message>
        <source>Temperature difference</source>
        <translation>Temperaturdifferenz</translation>
    </message>
    <message>
        <source>Client number</source>
        <translation>Kundennummer</translation>
    </message>
    <message>
        <source>Primary MBus address</source>
        <translation>Primäre MBus-Adresse</translation>
    </message>
    <message>
        <source>Secondary MBus address</source>
        <translation>Sekundäre MBus-Adresse</translation>
    </message>
    <message>
        <source>Selection of month</source>
        <translation>Auswahl des Monats</translation>
    </message>
    <message>
        <source>Consumption of heat energy</source>
        <translation>Verbrauch Wärmeenergie</translation>
    </message>
    <message>
        <source>Consumption of volume</source>
        <translation>Verbrauch Volumen</translation>
    </message>
    <message>
        <source>Counsumption on external counter 1</source>
        <translation>Verbrauch externer Zähler 1</translation>
    </message>
    <message>
        <source>Counsumption on external counter 2</source>
        <translation>Verbrauch externer Zähler 2</translation>
    </message>
    <message>
        <source>Maximum flow with date</source>
        <translation>Maximaler Durchfluss mit Datum</translation>
    </message>
    <message>
        <source>Maximum flow with time</source>
        <translation>Maximaler Durchfluss mit Uhrzeit</translation>
    </message>
    <message>
        <source>Maximum power with date</source>
        <translation>Maximale Leistung mit Datum</translation>
    </message>
    <message>
        <source>Maximum power with time</source>
        <translation>Maximale Leistung mit Uhrzeit</translation>
    </message>
    <message>
        <source>Hours with errors occured</source>
        <translation>Stunden mit Fehlern</translation>
    </message>
    <message>
        <source>Hours without power supply</source>
        <translation>Stunden ohne Stromversorgung</translation>
    </message>
    <message>
        <source>Return point</source>
        <translation>Rücksprungpunkt</translation>
    </message>
    <message>
        <source>Maximum inlet temperature</source>
        <translation>Maximale Vorlauftemperatur</translation>
    </message>
    <message>
        <source>Maximum return temperature</source>
        <translation>Maximale Rücklauftemperatur</translation>
    </message>
    <message>
        <source>System date of counter</source>
        <translation>Systemdatum des Zählers</translation>
    </message>
    <message>
        <source>System time of counter</source>
        <translation>Systemzeit des Zählers</translation>
    </message>
    <message>
        <source>Next appointed date</source>
        <translation>Nächster Stichtag</translation>
    </message>
    <message>
        <source>Number of work days</source>
        <translation>Anzahl der Betriebstage</translation>
    </message>
    <message>
        <source>Battery Voltage</source>
        <translation>Batteriespannung</translation>
    </message>
    <message>
        <source>Data transfer mode</source>
        <translation>Datenübertragungsmodus</translation>
    </message>
    <message>
        <source>Current firmware version</source>
        <translation>Aktuelle Firmwareversion</translation>
    </message>
    <message>
        <source>High resolution of energy</source>
        <translation>Hohe Auflösung der Energie</translation>
    </message>
    <message>
        <source>High resolution of volume</source>
        <translation>Hohe Auflösung des Volumens</translation>
    </message>
    <message>
        <source>Current Code Checksum</source>
        <translation>Aktuelle Code-Prüfsumme</translation>
    </message>
    <message>
        <source>Average sample time for flow and power</source>
        <translation>Mittelungszeit für Durchfluss und Leistung</translation>
    </message>
    <message>
        <source>Power concerning average sample time</source>
        <translation>Leistung über die Mittelungszeit</translation>
    </message>
    <message>
        <source>Flow concerning average sample time</source>
        <translation>Durchfluss über die Mittelungszeit</translation>
    </message>
    <message>
        <source>Settings for tariff function</source>
        <translation>Einstellungen der Tariffunktion</translation>
    </message>
    <message>
        <source>Cooling toggle temperature</source>
        <translation>Umschalttemperatur Kälte</translation>
    </message>
    <message>
        <source>Cooling temperature diference</source>
        <translation>Temperaturdifferenz Kälte</translation>
    </message>
    <message>
        <source>Correction factor of water/glycol</source>
        <translation>Korrekturfaktor Wasser/Glykol</translation>
    </message>
    <message>
        <source>Password input display</source>
        <translation>Anzeige der Passworteingabe</translation>
    </message>
    <message>
        <source>Average sample time</source>
        <translation>Mittelungszeit</translation>
    </message>
    <message>
        <source>Pulse value on external flow rate, sensor 1</source>
        <translation>Impulswert externer Durchfluss, Sensor 1</translation>
    </message>
    <message>
        <source>Pulse value on external flow rate, sensor 2</source>
        <translation>Impulswert externer Durchfluss, Sensor 2</translation>
    </message>
    <message>
        <source>Set next appointed date</source>
        <translation>Nächsten Stichtag setzen</translation>
    </message>
    <message>
        <source>Reset all maximum values</source>
        <translation>Alle Maximalwerte zurücksetzen</translation>
    </message>
    <message>
        <source>Reset hours with errors occured</source>
        <translation>Stunden mit Fehlern zurücksetzen</translation>
    </message>
    <message>
        <source>Reset hours with no power supply</source>
        <translation>Stunden ohne Stromversorgung zurücksetzen</translation>
    </message>
    <message>
        <source>Cumulated heat energy on appointed date</source>
        <translation>Kumulierte Wärmeenergie am Stichtag</translation>
    </message>
    <message>
        <source>Check number for internal data</source>
        <translation>Prüfzahl der internen Daten</translation>
    </message>
    <message>
        <source>Cumulated volume on appointed date</source>
        <translation>Kumuliertes Volumen am Stichtag</translation>
    </message>
    <message>
        <source>Tariff function: consumption of heat energy on appointed date</source>
        <translation>Tariffunktion: Verbrauch Wärmeenergie am Stichtag</translation>
    </message>
    <message>
        <source>Tariff function: consumption of cold energy on appointed date</source>
        <translation>Tariffunktion: Verbrauch Kälteenergie am Stichtag</translation>
    </message>
    <message>
        <source>Position Flow Sensor</source>
        <translation>Einbauort Durchflusssensor</translation>
    </message>
    <message>
        <source>Due Date Volume</source>
        <translation>Stichtag Volumen</translation>
    </message>
    <message>
        <source>Due Date Tariff Energy</source>
        <translation>Stichtag Tarifenergie</translation>
    </message>
    <message>
        <source>Due Date Cooling Energy</source>
        <translation>Stichtag Kälteenergie</translation>
    </message>
    <message>
        <source>Due Date Volume External Meter 1</source>
        <translation>Stichtag Volumen externer Zähler 1</translation>
    </message>
    <message>
        <source>Due Date Volume External Meter 2</source>
        <translation>Stichtag Volumen externer Zähler 2</translation>
    </message>
    <message>
        <source>Failure Time</source>
        <translation>Fehlerzeit</translation>
    </message>
    <message>
        <source>Power Failure Time</source>
        <translation>Stromausfallzeit</translation>
    </message>
    <message>
        <source>Operating Time</source>
        <translation>Betriebszeit</translation>
    </message>
    <message>
        <source>Averaging Interval Flow/Volume</source>
        <translation>Mittelungsintervall Durchfluss/Volumen</translation>
    </message>
    <message>
        <source>Switchover Point Cooling Inlet Temperature</source>
        <translation>Umschaltpunkt Kälte Vorlauftemperatur</translation>
    </message>
    <message>
        <source>Switchover Point Cooling Temperature Difference</source>
        <translation>Umschaltpunkt Kälte Temperaturdifferenz</translation>
    </message>
    <message>
        <source>Mass</source>
        <translation>Masse</translation>
    </message>
    <message>
        <source>Volume Circuit In</source>
        <translation>Volumen Kreis Eingang</translation>
    </message>
    <message>
        <source>Mass Control</source>
        <translation>Masse Kontrolle</translation>
    </message>
    <message>
        <source>Volume Circuit Out</source>
        <translation>Volumen Kreis Ausgang</translation>
    </message>
    <message>
        <source>Volume Control</source>
        <translation>Volumen Kontrolle</translation>
    </message>
    <message>
        <source>Volume Circuit Difference</source>
        <translation>Volumendifferenz Kreis</translation>
    </message>
    <message>
        <source>Mass Difference</source>
        <translation>Massendifferenz</translation>
    </message>
    <message>
        <source>Volume Circuit Difference Limit</source>
        <translation>Grenze Volumendifferenz Kreis</translation>
    </message>
    <message>
        <source>Volume Difference</source>
        <translation>Volumendifferenz</translation>
    </message>
    <message>
        <source>Mass Flow</source>
        <translation>Massenstrom</translation>
    </message>
    <message>
        <source>Volume Flow Circuit In</source>
        <translation>Volumenstrom Kreis Eingang</translation>
    </message>
    <message>
        <source>Mass Flow Control</source>
        <translation>Massenstrom Kontrolle</translation>
    </message>
    <message>
        <source>Volume Flow Circuit Out</source>
        <translation>Volumenstrom Kreis Ausgang</translation>
    </message>
    <message>
        <source>Volume Flow Control</source>
        <translation>Volumenstrom Kontrolle</translation>
    </message>
    <message>
        <source>Volume Flow Circuit Difference</source>
        <translation>Volumenstromdifferenz Kreis</translation>
    </message>
    <message>
        <source>Mass Flow Difference</source>
        <translation>Massenstromdifferenz</translation>
    </message>
    <message>
        <source>Volume Flow Difference</source>
        <translation>Volumenstromdifferenz</translation>
    </message>
    <message>
        <source>Idle Time</source>
        <translation>Stillstandszeit</translation>
    </message>
    <message>
        <source>Due Date Mass</source>
        <translation>Stichtag Masse</translation>
    </message>
    <message>
        <source>Due Date Volume Circuit In</source>
        <translation>Stichtag Volumen Kreis Eingang</translation>
    </message>
    <message>
        <source>Due Date Mass Control</source>
        <translation>Stichtag Masse Kontrolle</translation>
    </message>
    <message>
        <source>Due Date Volume Circuit Out</source>
        <translation>Stichtag Volumen Kreis Ausgang</translation>
    </message>
    <message>
        <source>Due Date Volume Control</source>
        <translation>Stichtag Volumen Kontrolle</translation>
    </message>
    <message>
        <source>Due Date Volume Circuit Difference</source>
        <translation>Stichtag Volumendifferenz Kreis</translation>
    </message>
    <message>
        <source>Due Date Mass Difference</source>
        <translation>Stichtag Massendifferenz</translation>
    </message>
    <message>
        <source>Due Date Volume Circuit Difference Limit</source>
        <translation>Stichtag Grenze Volumendifferenz Kreis</translation>
    </message>
    <message>
        <source>Due Date Volume Difference</source>
        <translation>Stichtag Volumendifferenz</translation>
    </message>
    <message>
        <source>Due Date Failure Time</source>
        <translation>Stichtag Fehlerzeit</translation>
    </message>
    <message>
        <source>Due Date Power Failure Time</source>
        <translation>Stichtag Stromausfallzeit</translation>
    </message>
    <message>
        <source>Due Date Idle Time</source>
        <translation>Stichtag Stillstandszeit</translation>
    </message>
    <message>
        <source>Pulse Ratio Sensor Circuit In</source>
        <translation>Impulsverhältnis Sensor Kreis Eingang</translation>
    </message>
    <message>
        <source>Pulse Ratio Sensor Control</source>
        <translation>Impulsverhältnis Sensor Kontrolle</translation>
    </message>
    <message>
        <source>Pulse Ratio Sensor Circuit Out</source>
        <translation>Impulsverhältnis Sensor Kreis Ausgang</translation>
    </message>
    <message>
        <source>Calibration Date End</source>
        <translation>Ende der Eichfrist</translation>
    </message>
    <message>
        <source>Simulated Return Temperature</source>
        <translation>Simulierte Rücklauftemperatur</translation>
    </message>
    <message>
        <source>Simulated Minimal Temperature Difference</source>
        <translation>Simulierte minimale Temperaturdifferenz</translation>
    </message>
    <message>
        <source>Limit Volume Flow</source>
        <translation>Grenzwert Volumenstrom</translation>
    </message>
</context>
<context>
    <name>un_fw2_logger</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Closed System, external Circulation / Standard</source>
        <translation>Geschlossenes System, externe Zirkulation / Standard</translation>
    </message>
    <message>
        <source>Open System, primary Circulation</source>
        <translation>Offenes System, primäre Zirkulation</translation>
    </message>
    <message>
        <source>Error tracking</source>
        <translation>Fehlerverfolgung</translation>
    </message>
    <message>
        <source>Hourly Logger</source>
        <translation>Stundenlogger</translation>
    </message>
    <message>
        <source>Daily Logger</source>
        <translation>Tageslogger</translation>
    </message>
    <message>
        <source>Reading daily consumption values...</source>
        <translation>Tagesverbrauchswerte werden gelesen...</translation>
    </message>
    <message>
        <source>Reading data logger values...</source>
        <translation>Datenlogger-Werte werden gelesen...</translation>
    </message>
    <message>
        <source>Writing data logger settings ...</source>
        <translation>Datenlogger-Einstellungen werden geschrieben ...</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Data logger is not supported by this meter.</source>
        <translation>Der Datenlogger wird von diesem Zähler nicht unterstützt.</translation>
    </message>
    <message>
        <source>Invalid memory image.</source>
        <translation>Ungültiges Speicherabbild.</translation>
    </message>
    <message>
        <source>Memory image received.</source>
        <translation>Speicherabbild empfangen.</translation>
    </message>
    <message>
        <source>Select memory</source>
        <translation>Speicher auswählen</translation>
    </message>
    <message>
        <source>Invalid memory block - not initialized, reading canceled.</source>
        <translation>Ungültiger Speicherblock - nicht initialisiert, Lesen abgebrochen.</translation>
    </message>
    <message>
        <source>Invalid memory block - reading will be repeated.</source>
        <translation>Ungültiger Speicherblock - Lesen wird wiederholt.</translation>
    </message>
    <message>
        <source>Error : No values available in daily consumption logger.</source>
        <translation>Fehler : Keine Werte im Tagesverbrauchslogger vorhanden.</translation>
    </message>
    <message>
        <source>FW2 - Command Read Logger parameters, HOURLY</source>
        <translation>FW2 - Befehl Loggerparameter lesen, STÜNDLICH</translation>
    </message>
    <message>
        <source>FW2 - Command Read Logger parameters, DAILY</source>
        <translation>FW2 - Befehl Loggerparameter lesen, TÄGLICH</translation>
    </message>
    <message>
        <source>FW2 - Command Read Logger Block</source>
        <translation>FW2 - Befehl Loggerblock lesen</translation>
    </message>
    <message>
        <source>Finished reading u8_system_flags = </source>
        <translation>u8_system_flags gelesen = </translation>
    </message>
    <message>
        <source>Reading Compiler Version...</source>
        <translation>Lese Compilerversion...</translation>
    </message>
    <message>
        <source>Finished reading u8_scaling = </source>
        <translation>u8_scaling gelesen = </translation>
    </message>
    <message>
        <source>Finished reading Logger Pointer = </source>
        <translation>Loggerzeiger gelesen = </translation>
    </message>
    <message>
        <source>Error : Invalid daily consumption logger memory date index has been read.</source>
        <translation>Fehler : Ein ungültiger Datumsindex im Speicher des Tagesverbrauchsloggers wurde gelesen.</translation>
    </message>
    <message>
        <source>Finished calculating Logger Pointer = </source>
        <translation>Loggerzeiger berechnet = </translation>
    </message>
    <message>
        <source>Error : Invalid daily consumption logger memory read. (</source>
        <translation>Fehler : Ungültiger Speicherinhalt des Tagesverbrauchsloggers gelesen. (</translation>
    </message>
    <message>
        <source>Baud rate not supported by Quillon. </source>
        <translation>Baudrate wird von Quillon nicht unterstützt. </translation>
    </message>
    <message>
        <source>Finished reading MemorySize = </source>
        <translation>MemorySize gelesen = </translation>
    </message>
    <message>
        <source>Wrap around! Pointer: </source>
        <translation>Umlauf! Zeiger: </translation>
    </message>
    <message>
        <source>Wrap around, TotalRecordCount: </source>
        <translation>Umlauf, TotalRecordCount: </translation>
    </message>
    <message>
        <source>Wrap around, address: </source>
        <translation>Umlauf, Adresse: </translation>
    </message>
    <message>
        <source>Invalid entry</source>
        <translation>Ungültige Eingabe</translation>
    </message>
</context>
<context>
    <name>un_fw2_pulse</name>
    <message>
        <source>Hot Water</source>
        <translation>Heißwasser</translation>
    </message>
    <message>
        <source>Warm Water</source>
        <translation>Warmwasser</translation>
    </message>
    <message>
        <source>Water</source>
        <translation>Wasser</translation>
    </message>
    <message>
        <source>Cold Water</source>
        <translation>Kaltwasser</translation>
    </message>
    <message>
        <source>Electricity</source>
        <translation>Elektrizität</translation>
    </message>
    <message>
        <source>Heat outlet</source>
        <translation>Wärme (Rücklauf)</translation>
    </message>
    <message>
        <source>Heat inlet</source>
        <translation>Wärme (Vorlauf)</translation>
    </message>
    <message>
        <source>Heat / Cooling</source>
        <translation>Wärme / Kälte</translation>
    </message>
    <message>
        <source>Gas</source>
        <translation>Gas</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Counter 1, writing Meter ID</source>
        <translation>Zähler 1, schreibe Zähler-ID</translation>
    </message>
    <message>
        <source>Counter 2, writing Meter ID</source>
        <translation>Zähler 2, schreibe Zähler-ID</translation>
    </message>
    <message>
        <source>Counter 1, writing MBus address</source>
        <translation>Zähler 1, schreibe MBus-Adresse</translation>
    </message>
    <message>
        <source>Counter 2, writing MBus address</source>
        <translation>Zähler 2, schreibe MBus-Adresse</translation>
    </message>
    <message>
        <source>Counter 1, writing FabNo, MeterIndex, Media, Scaling, Pulse weight</source>
        <translation>Zähler 1, schreibe Fabrikationsnummer, Zählerstand, Medium, Nachkommastellen, Impulswert</translation>
    </message>
    <message>
        <source>Counter 2, writing FabNo, MeterIndex, Media, Scaling, Pulse weight</source>
        <translation>Zähler 2, schreibe Fabrikationsnummer, Zählerstand, Medium, Nachkommastellen, Impulswert</translation>
    </message>
    <message>
        <source>The meter ID has more than 8 digits.</source>
        <translation>Die Zähler-ID hat mehr als 8 Stellen.</translation>
    </message>
    <message>
        <source>The MBus address must lie between 0 and 250.</source>
        <translation>Die MBus-Adresse muss zwischen 0 und 250 liegen.</translation>
    </message>
    <message>
        <source>The fabrication number has more than 8 digits.</source>
        <translation>Die Fabrikationsnummer hat mehr als 8 Stellen.</translation>
    </message>
    <message>
        <source>The medium is not one this meter counts.</source>
        <translation>Dieses Medium zählt der Zähler nicht.</translation>
    </message>
    <message>
        <source>The number of decimal digits must lie between 0 and 3.</source>
        <translation>Die Anzahl der Nachkommastellen muss zwischen 0 und 3 liegen.</translation>
    </message>
    <message>
        <source>The index must lie between 0 and 99999999 without its decimal point.</source>
        <translation>Der Zählerstand muss ohne Dezimalkomma zwischen 0 und 99999999 liegen.</translation>
    </message>
    <message>
        <source>The pulse value must lie between 1 and 99999999.</source>
        <translation>Der Impulswert muss zwischen 1 und 99999999 liegen.</translation>
    </message>
    <message>
        <source>The pulse value must be one of %1.</source>
        <translation>Der Impulswert muss einer dieser Werte sein: %1.</translation>
    </message>
    <message>
        <source>The pulse value cannot be converted: the meter&apos;s scale factor is not known.</source>
        <translation>Der Impulswert kann nicht umgerechnet werden: der Skalierungsfaktor des Zählers ist nicht bekannt.</translation>
    </message>
    <message>
        <source>Reading external counter settings...</source>
        <translation>Lese Einstellungen der externen Zähler...</translation>
    </message>
    <message>
        <source>Error reading current meter configuration. Default values will be used.</source>
        <translation>Fehler beim Lesen der aktuellen Zählerkonfiguration. Es werden Standardwerte verwendet.</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>Writing external counter settings...</source>
        <translation>Schreibe Einstellungen der externen Zähler...</translation>
    </message>
    <message>
        <source>Writing pulse output...</source>
        <translation>Schreibe Impulsausgang...</translation>
    </message>
</context>
<context>
    <name>un_fw2_settings_flows</name>
    <message>
        <source>An LCD positions mask has %1 bytes, not %2.</source>
        <translation>Eine Maske der LCD-Positionen hat %1 Bytes, nicht %2.</translation>
    </message>
</context>
<context>
    <name>un_mbus</name>
    <message>
        <source>Mbus frame error : </source>
        <translation>M-Bus-Rahmenfehler : </translation>
    </message>
    <message>
        <source>Data too long.</source>
        <translation>Daten zu lang.</translation>
    </message>
    <message>
        <source>Invalid long frame.</source>
        <translation>Ungültiger Langrahmen.</translation>
    </message>
    <message>
        <source>Checksum error.</source>
        <translation>Prüfsummenfehler.</translation>
    </message>
    <message>
        <source>Feature is not currently supported.</source>
        <translation>Diese Funktion wird derzeit nicht unterstützt.</translation>
    </message>
</context>
<context>
    <name>un_mbus_decode</name>
    <message>
        <source>No data</source>
        <translation>Keine Daten</translation>
    </message>
    <message>
        <source>Long real numbers</source>
        <translation>Lange Gleitkommazahlen</translation>
    </message>
    <message>
        <source>Selection for readout</source>
        <translation>Auswahl zum Auslesen</translation>
    </message>
    <message>
        <source>Unknown DIF</source>
        <translation>Unbekannte DIF</translation>
    </message>
    <message>
        <source>Global readout request</source>
        <translation>Globale Ausleseanforderung</translation>
    </message>
</context>
<context>
    <name>un_mbus_display_utils</name>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>Primary m-bus address</source>
        <translation>Primäre M-Bus-Adresse</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Generation</source>
        <translation>Generation</translation>
    </message>
    <message>
        <source>Measured Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
</context>
<context>
    <name>un_mbus_vife</name>
    <message>
        <source>Unknown medium</source>
        <translation>Unbekanntes Medium</translation>
    </message>
    <message>
        <source>Energy</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volumen</translation>
    </message>
    <message>
        <source>Mass</source>
        <translation>Masse</translation>
    </message>
    <message>
        <source>On Time</source>
        <translation>Einschaltdauer</translation>
    </message>
    <message>
        <source>Operating Time</source>
        <translation>Betriebsdauer</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Volume Flow</source>
        <translation>Volumenstrom</translation>
    </message>
    <message>
        <source>Mass Flow</source>
        <translation>Massenstrom</translation>
    </message>
    <message>
        <source>Flow Temperature</source>
        <translation>Vorlauftemperatur</translation>
    </message>
    <message>
        <source>Return Temperature</source>
        <translation>Rücklauftemperatur</translation>
    </message>
    <message>
        <source>Temperature Difference</source>
        <translation>Temperaturdifferenz</translation>
    </message>
    <message>
        <source>External Temperature</source>
        <translation>Außentemperatur</translation>
    </message>
    <message>
        <source>Pressure</source>
        <translation>Druck</translation>
    </message>
    <message>
        <source>Time Point (date-time)</source>
        <translation>Zeitpunkt (Datum-Uhrzeit)</translation>
    </message>
    <message>
        <source>Units for H.C.A.</source>
        <translation>Einheiten für H.K.V.</translation>
    </message>
    <message>
        <source>Averaging Duration</source>
        <translation>Mittelungsdauer</translation>
    </message>
    <message>
        <source>Actuality Duration</source>
        <translation>Aktualitätsdauer</translation>
    </message>
    <message>
        <source>Fabrication Number</source>
        <translation>Fabrikationsnummer</translation>
    </message>
    <message>
        <source>Enhanced ID</source>
        <translation>Erweiterte ID</translation>
    </message>
    <message>
        <source>Bus Address</source>
        <translation>Busadresse</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Credit</source>
        <translation>Guthaben</translation>
    </message>
    <message>
        <source>Debit</source>
        <translation>Soll</translation>
    </message>
    <message>
        <source>Access Number (transmission count)</source>
        <translation>Zugriffsnummer (Übertragungszähler)</translation>
    </message>
    <message>
        <source>Measured Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Parameter set identification</source>
        <translation>Kennung des Parametersatzes</translation>
    </message>
    <message>
        <source>Model / Version</source>
        <translation>Modell / Version</translation>
    </message>
    <message>
        <source>Hardware version #</source>
        <translation>Hardwareversion #</translation>
    </message>
    <message>
        <source>Firmware version #</source>
        <translation>Firmwareversion #</translation>
    </message>
    <message>
        <source>Software version #</source>
        <translation>Softwareversion #</translation>
    </message>
    <message>
        <source>Customer location</source>
        <translation>Kundenstandort</translation>
    </message>
    <message>
        <source>Customer</source>
        <translation>Kunde</translation>
    </message>
    <message>
        <source>Access Code User</source>
        <translation>Zugangscode Benutzer</translation>
    </message>
    <message>
        <source>Access Code Operator</source>
        <translation>Zugangscode Betreiber</translation>
    </message>
    <message>
        <source>Access Code System Operator</source>
        <translation>Zugangscode Systembetreiber</translation>
    </message>
    <message>
        <source>Access Code Developer</source>
        <translation>Zugangscode Entwickler</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Error flags (binary)</source>
        <translation>Fehlerflags (binär)</translation>
    </message>
    <message>
        <source>Error mask</source>
        <translation>Fehlermaske</translation>
    </message>
    <message>
        <source>Digital Output (binary)</source>
        <translation>Digitalausgang (binär)</translation>
    </message>
    <message>
        <source>Digital Input (binary)</source>
        <translation>Digitaleingang (binär)</translation>
    </message>
    <message>
        <source>Baudrate [Baud]</source>
        <translation>Baudrate [Baud]</translation>
    </message>
    <message>
        <source>Response delay time</source>
        <translation>Antwortverzögerung</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>First storage # for cyclic storage</source>
        <translation>Erste Speichernummer der zyklischen Speicherung</translation>
    </message>
    <message>
        <source>Last storage # for cyclic storage</source>
        <translation>Letzte Speichernummer der zyklischen Speicherung</translation>
    </message>
    <message>
        <source>Size of storage block</source>
        <translation>Größe des Speicherblocks</translation>
    </message>
    <message>
        <source>Storage interval</source>
        <translation>Speicherintervall</translation>
    </message>
    <message>
        <source>Duration since last readout</source>
        <translation>Dauer seit dem letzten Auslesen</translation>
    </message>
    <message>
        <source>Start of tariff</source>
        <translation>Tarifbeginn</translation>
    </message>
    <message>
        <source>Duration of tariff</source>
        <translation>Tarifdauer</translation>
    </message>
    <message>
        <source>Period of tariff</source>
        <translation>Tarifperiode</translation>
    </message>
    <message>
        <source>dimensinless / no VIF</source>
        <translation>dimensionslos / kein VIF</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Spannung</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Strom</translation>
    </message>
    <message>
        <source>Reset counter</source>
        <translation>Rücksetzzähler</translation>
    </message>
    <message>
        <source>Cumulation counter</source>
        <translation>Kumulationszähler</translation>
    </message>
    <message>
        <source>Control signal</source>
        <translation>Steuersignal</translation>
    </message>
    <message>
        <source>Day of week</source>
        <translation>Wochentag</translation>
    </message>
    <message>
        <source>Week number</source>
        <translation>Kalenderwoche</translation>
    </message>
    <message>
        <source>Time point of day change</source>
        <translation>Zeitpunkt des Tageswechsels</translation>
    </message>
    <message>
        <source>State of parameter activation</source>
        <translation>Zustand der Parameteraktivierung</translation>
    </message>
    <message>
        <source>Special supplier information</source>
        <translation>Besondere Herstellerinformation</translation>
    </message>
    <message>
        <source>Duration since last cumulation</source>
        <translation>Dauer seit der letzten Kumulation</translation>
    </message>
    <message>
        <source>Operating time battery</source>
        <translation>Betriebsdauer Batterie</translation>
    </message>
    <message>
        <source>Date and time of battery change</source>
        <translation>Datum und Uhrzeit des Batteriewechsels</translation>
    </message>
    <message>
        <source>Cold / Warm Temperature Limit</source>
        <translation>Temperaturgrenze kalt / warm</translation>
    </message>
    <message>
        <source>Cumul. count max power</source>
        <translation>Kumul. Zähler max. Leistung</translation>
    </message>
    <message>
        <source>Reserved (not implemented in this software)</source>
        <translation>Reserviert (in diesem Programm nicht umgesetzt)</translation>
    </message>
    <message>
        <source>Day light saving (beginning, ending, deviation)</source>
        <translation>Sommerzeit (Beginn, Ende, Abweichung)</translation>
    </message>
    <message>
        <source>Listening window management</source>
        <translation>Verwaltung des Empfangsfensters</translation>
    </message>
    <message>
        <source>Remaining battery life time (days)</source>
        <translation>Verbleibende Batterielebensdauer (Tage)</translation>
    </message>
    <message>
        <source>#times the meter was stopped</source>
        <translation>#Anzahl Zählerstillstände</translation>
    </message>
    <message>
        <source>Reactive energy</source>
        <translation>Blindenergie</translation>
    </message>
    <message>
        <source>Inst. Value</source>
        <translation>Momentanwert</translation>
    </message>
    <message>
        <source>Maximum Value</source>
        <translation>Höchstwert</translation>
    </message>
    <message>
        <source>Minimum Value</source>
        <translation>Mindestwert</translation>
    </message>
    <message>
        <source>Error Value</source>
        <translation>Fehlerwert</translation>
    </message>
    <message>
        <source>Value at fixed date</source>
        <translation>Wert am Stichtag</translation>
    </message>
    <message>
        <source>Current value</source>
        <translation>Aktueller Wert</translation>
    </message>
    <message>
        <source>Historic value</source>
        <translation>Historischer Wert</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Oil</source>
        <translation>Öl</translation>
    </message>
    <message>
        <source>Electricity</source>
        <translation>Elektrizität</translation>
    </message>
    <message>
        <source>Gas</source>
        <translation>Gas</translation>
    </message>
    <message>
        <source>Heat outlet</source>
        <translation>Wärme Rücklauf</translation>
    </message>
    <message>
        <source>Steam</source>
        <translation>Dampf</translation>
    </message>
    <message>
        <source>Warm Water</source>
        <translation>Warmwasser</translation>
    </message>
    <message>
        <source>Water</source>
        <translation>Wasser</translation>
    </message>
    <message>
        <source>Heat Cost Allocator.</source>
        <translation>Heizkostenverteiler.</translation>
    </message>
    <message>
        <source>Compressed air</source>
        <translation>Druckluft</translation>
    </message>
    <message>
        <source>Cooling outlet</source>
        <translation>Kälte Rücklauf</translation>
    </message>
    <message>
        <source>Cooling inlet</source>
        <translation>Kälte Vorlauf</translation>
    </message>
    <message>
        <source>Heat inlet</source>
        <translation>Wärme Vorlauf</translation>
    </message>
    <message>
        <source>Heat / Cooling</source>
        <translation>Wärme / Kälte</translation>
    </message>
    <message>
        <source>Bus / System</source>
        <translation>Bus / System</translation>
    </message>
    <message>
        <source>Hot Water</source>
        <translation>Heißwasser</translation>
    </message>
    <message>
        <source>Cold Water</source>
        <translation>Kaltwasser</translation>
    </message>
    <message>
        <source>Dual water</source>
        <translation>Zweifachwasser</translation>
    </message>
    <message>
        <source>A/D Converter</source>
        <translation>A/D-Wandler</translation>
    </message>
    <message>
        <source>Heat cost allocator</source>
        <translation>Heizkostenverteiler</translation>
    </message>
    <message>
        <source>Gas Mode 2</source>
        <translation>Gas Modus 2</translation>
    </message>
    <message>
        <source>Heat Mode 2</source>
        <translation>Wärme Modus 2</translation>
    </message>
    <message>
        <source>Hot Water Mode 2</source>
        <translation>Heißwasser Modus 2</translation>
    </message>
    <message>
        <source>Water Mode 2</source>
        <translation>Wasser Modus 2</translation>
    </message>
    <message>
        <source>H.C.A Mode 2</source>
        <translation>H.K.V. Modus 2</translation>
    </message>
    <message>
        <source>per second</source>
        <translation>pro Sekunde</translation>
    </message>
    <message>
        <source>per minute</source>
        <translation>pro Minute</translation>
    </message>
    <message>
        <source>per hour</source>
        <translation>pro Stunde</translation>
    </message>
    <message>
        <source>per day</source>
        <translation>pro Tag</translation>
    </message>
    <message>
        <source>per week</source>
        <translation>pro Woche</translation>
    </message>
    <message>
        <source>per month</source>
        <translation>pro Monat</translation>
    </message>
    <message>
        <source>per year</source>
        <translation>pro Jahr</translation>
    </message>
    <message>
        <source>per revolution / measurement</source>
        <translation>pro Umdrehung / Messung</translation>
    </message>
    <message>
        <source>increment per input pulse on input channel #%d</source>
        <translation>Inkrement je Eingangsimpuls an Eingangskanal #%d</translation>
    </message>
    <message>
        <source>increment per output pulse on output channel #%d</source>
        <translation>Inkrement je Ausgangsimpuls an Ausgangskanal #%d</translation>
    </message>
    <message>
        <source>per liter</source>
        <translation>pro Liter</translation>
    </message>
    <message>
        <source>per m3</source>
        <translation>pro m3</translation>
    </message>
    <message>
        <source>per kg</source>
        <translation>pro kg</translation>
    </message>
    <message>
        <source>per K</source>
        <translation>pro K</translation>
    </message>
    <message>
        <source>per kWh</source>
        <translation>pro kWh</translation>
    </message>
    <message>
        <source>per GJ</source>
        <translation>pro GJ</translation>
    </message>
    <message>
        <source>per kW</source>
        <translation>pro kW</translation>
    </message>
    <message>
        <source>per K.l</source>
        <translation>pro K.l</translation>
    </message>
    <message>
        <source>per V</source>
        <translation>pro V</translation>
    </message>
    <message>
        <source>per A</source>
        <translation>pro A</translation>
    </message>
    <message>
        <source>multiplied by s</source>
        <translation>multipliziert mit s</translation>
    </message>
    <message>
        <source>multiplied by s/V</source>
        <translation>multipliziert mit s/V</translation>
    </message>
    <message>
        <source>multiplied by s/A</source>
        <translation>multipliziert mit s/A</translation>
    </message>
    <message>
        <source>start date/time of</source>
        <translation>Startdatum/-uhrzeit von</translation>
    </message>
    <message>
        <source>VIF contains uncorrected unit instead of corrected unit</source>
        <translation>VIF enthält die unkorrigierte statt der korrigierten Einheit</translation>
    </message>
    <message>
        <source>Accumulation only if positive contributions</source>
        <translation>Aufsummierung nur bei positiven Beiträgen</translation>
    </message>
    <message>
        <source>Accumulation of abs value only if negative contributions</source>
        <translation>Aufsummierung des Betrags nur bei negativen Beiträgen</translation>
    </message>
    <message>
        <source>%s limit value</source>
        <translation>%s Grenzwert</translation>
    </message>
    <message>
        <source>Number of exceeds of %s limit</source>
        <translation>Anzahl der Überschreitungen des %s Grenzwerts</translation>
    </message>
    <message>
        <source>Date/time of %s of %s %s limit exceed</source>
        <translation>Datum/Uhrzeit von %s der %s Überschreitung des %s Grenzwerts</translation>
    </message>
    <message>
        <source>Duration of %s %s limit exceed (%d)</source>
        <translation>Dauer der %s Überschreitung des %s Grenzwerts (%d)</translation>
    </message>
    <message>
        <source>Duration of %s (%d)</source>
        <translation>Dauer von %s (%d)</translation>
    </message>
    <message>
        <source>Date/time of %s of %s</source>
        <translation>Datum/Uhrzeit von %s von %s</translation>
    </message>
    <message>
        <source>Multiplicative correction factor 10^%d</source>
        <translation>Multiplikativer Korrekturfaktor 10^%d</translation>
    </message>
    <message>
        <source>Additive correction constant 10^%d * unit</source>
        <translation>Additive Korrekturkonstante 10^%d * Einheit</translation>
    </message>
    <message>
        <source>future value</source>
        <translation>zukünftiger Wert</translation>
    </message>
    <message>
        <source>Slave to master error notification</source>
        <translation>Fehlermeldung vom Slave an den Master</translation>
    </message>
    <message>
        <source>Value during %s limit exceed</source>
        <translation>Wert während der Überschreitung des %s Grenzwerts</translation>
    </message>
    <message>
        <source>Leakage values</source>
        <translation>Leckagewerte</translation>
    </message>
    <message>
        <source>Overflow values</source>
        <translation>Überlaufwerte</translation>
    </message>
    <message>
        <source>lower</source>
        <translation>unteren</translation>
    </message>
    <message>
        <source>upper</source>
        <translation>oberen</translation>
    </message>
    <message>
        <source>begin</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>end</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>first</source>
        <translation>erste</translation>
    </message>
    <message>
        <source>last</source>
        <translation>letzte</translation>
    </message>
    <message>
        <source>Error : Unknown counter medium</source>
        <translation>Fehler : Unbekanntes Zählermedium</translation>
    </message>
    <message>
        <source>Error : Unknown extension of VIF-Code</source>
        <translation>Fehler : Unbekannte Erweiterung des VIF-Codes</translation>
    </message>
    <message>
        <source>Error : Unknown value type</source>
        <translation>Fehler : Unbekannter Werttyp</translation>
    </message>
    <message>
        <source>Error : Unknown medium</source>
        <translation>Fehler : Unbekanntes Medium</translation>
    </message>
    <message>
        <source>Error : Unknown VIFE</source>
        <translation>Fehler : Unbekannte VIFE</translation>
    </message>
    <message>
        <source>MBus - invalid value</source>
        <translation>MBus - ungültiger Wert</translation>
    </message>
</context>
<context>
    <name>un_mbusp</name>
    <message>
        <source>M-Bus slave</source>
        <translation>M-Bus-Slave</translation>
    </message>
    <message>
        <source>The reply comes from address %1, not from address %2.</source>
        <translation>Die Antwort kommt von Adresse %1, nicht von Adresse %2.</translation>
    </message>
    <message>
        <source>The meter at address %1 answered but could not be read: %2</source>
        <translation>Der Zähler mit Adresse %1 hat geantwortet, konnte aber nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The meter repeated a telegram it sent before.</source>
        <translation>Der Zähler hat ein Telegramm wiederholt, das er schon gesendet hatte.</translation>
    </message>
    <message>
        <source>No second answer confirms the telegram.</source>
        <translation>Keine zweite Antwort bestätigt das Telegramm.</translation>
    </message>
    <message>
        <source>Scanning primary addresses...</source>
        <translation>Primäradressen werden abgesucht...</translation>
    </message>
    <message>
        <source>Primary address collision (%1).</source>
        <translation>Kollision an Primäradresse (%1).</translation>
    </message>
    <message>
        <source>Meter scan done.</source>
        <translation>Zählersuche beendet.</translation>
    </message>
    <message>
        <source>Scaning address %1, attempt %2...</source>
        <translation>Adresse %1 wird abgefragt, Versuch %2...</translation>
    </message>
    <message>
        <source>Scanning secondary addresses...</source>
        <translation>Suche über Sekundäradressen...</translation>
    </message>
    <message>
        <source>Communicator not assigned.</source>
        <translation>Keine Kommunikationsschnittstelle zugeordnet.</translation>
    </message>
    <message>
        <source>Communication terminated by the user.</source>
        <translation>Kommunikation vom Benutzer abgebrochen.</translation>
    </message>
    <message>
        <source>Response is invalid or incomplete.</source>
        <translation>Antwort ungültig oder unvollständig.</translation>
    </message>
    <message>
        <source>Secondary address selection...</source>
        <translation>Auswahl über Sekundäradresse...</translation>
    </message>
    <message>
        <source>Wakeup sequence...</source>
        <translation>Wecksequenz...</translation>
    </message>
    <message>
        <source>Reading meter with address %1...</source>
        <translation>Lese Zähler mit Adresse %1...</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>The acknowledge came soon after an earlier request went unanswered and may be that request&apos;s late answer; the change cannot be read back, so it is not confirmed.</source>
        <translation>Die Quittung kam kurz nach einer unbeantworteten früheren Anfrage und kann deren verspätete Antwort sein; die Änderung lässt sich nicht zurücklesen und ist daher nicht bestätigt.</translation>
    </message>
</context>
<context>
    <name>un_mbustypes</name>
    <message>
        <source>MBus - invalid BCD</source>
        <translation>MBus - ungültiger BCD-Wert</translation>
    </message>
    <message>
        <source>MBus error: Invalid date/time</source>
        <translation>MBus-Fehler: Ungültiges Datum/Uhrzeit</translation>
    </message>
    <message>
        <source>MBus - invalid value</source>
        <translation>MBus - ungültiger Wert</translation>
    </message>
    <message>
        <source>Invalid argument to time encode</source>
        <translation>Ungültiges Argument für die Zeitkodierung</translation>
    </message>
</context>
<context>
    <name>un_module_command</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Command is not supported for this firmware version.</source>
        <translation>Der Befehl wird für diese Firmwareversion nicht unterstützt.</translation>
    </message>
    <message>
        <source>Please use the following command :</source>
        <translation>Bitte verwenden Sie folgenden Befehl :</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>Error during configuration.</source>
        <translation>Fehler bei der Konfiguration.</translation>
    </message>
    <message>
        <source>Please check the operator password.</source>
        <translation>Bitte prüfen Sie das Bedienerpasswort.</translation>
    </message>
    <message>
        <source>Do you want to run the configuration again?</source>
        <translation>Möchten Sie die Konfiguration erneut ausführen?</translation>
    </message>
    <message>
        <source>The module does not show the values written.</source>
        <translation>Das Modul zeigt die geschriebenen Werte nicht.</translation>
    </message>
    <message>
        <source>The operator password stored in the meter parameters (&quot;Use always the following password&quot;) was used; the module has most likely not taken it.</source>
        <translation>Das in den Zählerparametern gespeicherte Bedienerpasswort („Immer folgendes Passwort verwenden“) wurde verwendet; das Modul hat es höchstwahrscheinlich nicht angenommen.</translation>
    </message>
    <message>
        <source>The operator password will be asked for.</source>
        <translation>Das Bedienerpasswort wird dabei abgefragt.</translation>
    </message>
    <message>
        <source>The module does not show the new telegram selection: it did not take the change.</source>
        <translation>Das Modul zeigt die neue Telegrammauswahl nicht: Es hat die Änderung nicht übernommen.</translation>
    </message>
    <message>
        <source>No answer at the step &quot;%1&quot;:</source>
        <translation>Keine Antwort im Schritt &quot;%1&quot;:</translation>
    </message>
    <message>
        <source>reading the telegram selection</source>
        <translation>Lesen der Telegrammauswahl</translation>
    </message>
    <message>
        <source>writing the telegram selection</source>
        <translation>Schreiben der Telegrammauswahl</translation>
    </message>
    <message>
        <source>reading the telegram selection back</source>
        <translation>Zurücklesen der Telegrammauswahl</translation>
    </message>
</context>
<context>
    <name>un_module_config</name>
    <message>
        <source>l/h</source>
        <translation>l/h</translation>
    </message>
    <message>
        <source>m3/h</source>
        <translation>m3/h</translation>
    </message>
    <message>
        <source>or last</source>
        <translation>oder letzter</translation>
    </message>
    <message>
        <source>Litres per Rotation value is not valid</source>
        <translation>Der Wert für Liter pro Umdrehung ist ungültig</translation>
    </message>
    <message>
        <source>The register value %1 m3 does not fit into the %2 digits of the module&apos;s register: with %3 l per rotation the largest register value is %4 m3.</source>
        <translation>Der Zählwerksstand %1 m3 passt nicht in die %2 Stellen des Zählwerks des Moduls: bei %3 l pro Umdrehung ist der größte Zählwerksstand %4 m3.</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>un_nimbra_command</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Error during configuration.</source>
        <translation>Fehler bei der Konfiguration.</translation>
    </message>
    <message>
        <source>The meter does not show the values written; please check the password.</source>
        <translation>Der Zähler zeigt die geschriebenen Werte nicht; bitte prüfen Sie das Passwort.</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>Communication terminated by the user.</source>
        <translation>Kommunikation vom Benutzer abgebrochen.</translation>
    </message>
</context>
<context>
    <name>un_readings_rows</name>
    <message>
        <source>Meter ID</source>
        <translation>Zähler-ID</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Generation</source>
        <translation>Generation</translation>
    </message>
    <message>
        <source>Measured Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>---</source>
        <translation>---</translation>
    </message>
    <message>
        <source>Power low</source>
        <translation>Batterie schwach</translation>
    </message>
    <message>
        <source>Permanent error</source>
        <translation>Dauerhafter Fehler</translation>
    </message>
    <message>
        <source>Temporary error</source>
        <translation>Vorübergehender Fehler</translation>
    </message>
    <message>
        <source>Specific to manufacturer</source>
        <translation>Herstellerspezifisch</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>Kopf</translation>
    </message>
</context>
<context>
    <name>un_safe_file</name>
    <message>
        <source>&quot;%1&quot; is not a regular file (a device, a pipe or a socket); nothing is written to it.</source>
        <translation>„%1“ ist keine reguläre Datei (ein Gerät, eine Pipe oder ein Socket); es wird nichts hineingeschrieben.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file (a device, a pipe or a socket); it is not read.</source>
        <translation>„%1“ ist keine reguläre Datei (ein Gerät, eine Pipe oder ein Socket); sie wird nicht gelesen.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not a file.</source>
        <translation>„%1“ ist ein Ordner, keine Datei.</translation>
    </message>
    <message>
        <source>No file name was given.</source>
        <translation>Es wurde kein Dateiname angegeben.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a link to &quot;%2&quot;, which does not exist; nothing is written.</source>
        <translation>„%1“ ist eine Verknüpfung auf „%2“, das nicht existiert; es wird nichts geschrieben.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; does not exist.</source>
        <translation>Der Ordner „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be created: %2</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be written: %2. Any earlier file of that name is left as it was.</source>
        <translation>Die Datei „%1“ konnte nicht geschrieben werden: %2. Eine frühere Datei dieses Namens bleibt, wie sie war.</translation>
    </message>
    <message>
        <source>the file is closed</source>
        <translation>die Datei ist geschlossen</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation>Die Datei „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is larger than %2 bytes; it is not read.</source>
        <translation>„%1“ ist größer als %2 Byte; sie wird nicht gelesen.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read: %2</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be written: %2</source>
        <translation>Die Datei „%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>un_service_command</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes were made please read the meter again.</source>
        <translation>Befehl erfolgreich ausgeführt. Der Zähler hat alle Anfragen bestätigt. Um sicherzugehen, dass die Änderungen übernommen wurden, lesen Sie den Zähler bitte erneut aus.</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>The meter read again shows the values written.</source>
        <translation>Der erneut gelesene Zähler zeigt die geschriebenen Werte.</translation>
    </message>
    <message>
        <source>Error during configuration.</source>
        <translation>Fehler bei der Konfiguration.</translation>
    </message>
    <message>
        <source>The meter read again does not show the values written.</source>
        <translation>Der erneut gelesene Zähler zeigt die geschriebenen Werte nicht.</translation>
    </message>
    <message>
        <source>Meter ID: %1 written, %2 read</source>
        <translation>Zähler-ID: %1 geschrieben, %2 gelesen</translation>
    </message>
    <message>
        <source>Consumption: the meter shows no register</source>
        <translation>Verbrauch: der Zähler zeigt kein Zählwerk</translation>
    </message>
    <message>
        <source>Resolution: %1 written, %2 read</source>
        <translation>Auflösung: %1 geschrieben, %2 gelesen</translation>
    </message>
    <message>
        <source>Consumption: %1 %2 written, %3 %2 read</source>
        <translation>Verbrauch: %1 %2 geschrieben, %3 %2 gelesen</translation>
    </message>
    <message>
        <source>Address: %1 written, %2 read</source>
        <translation>Adresse: %1 geschrieben, %2 gelesen</translation>
    </message>
    <message>
        <source>the year</source>
        <translation>das Jahr</translation>
    </message>
    <message>
        <source>Date and time: %1 written, %2 read</source>
        <translation>Datum und Uhrzeit: %1 geschrieben, %2 gelesen</translation>
    </message>
    <message>
        <source>date and time</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
    <message>
        <source>storage date %1</source>
        <translation>Stichtag %1</translation>
    </message>
    <message>
        <source>Storage date %1: %2 written, %3 read</source>
        <translation>Stichtag %1: %2 geschrieben, %3 gelesen</translation>
    </message>
    <message>
        <source>Communication terminated by the user.</source>
        <translation>Kommunikation vom Benutzer abgebrochen.</translation>
    </message>
    <message>
        <source>The registers written so far stay written.</source>
        <translation>Die bisher geschriebenen Register bleiben geschrieben.</translation>
    </message>
    <message>
        <source>Reading the meter again to confirm the changes...</source>
        <translation>Der Zähler wird erneut gelesen, um die Änderungen zu bestätigen...</translation>
    </message>
    <message>
        <source>The meter does not answer at its new address %1: %2</source>
        <translation>Der Zähler antwortet nicht unter seiner neuen Adresse %1: %2</translation>
    </message>
    <message>
        <source>The readout does not show: %1.</source>
        <translation>Die Auslesung zeigt nicht: %1.</translation>
    </message>
</context>
<context>
    <name>un_set_commands</name>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>Invalid primary address %1.</source>
        <translation>Ungültige Primäradresse %1.</translation>
    </message>
    <message>
        <source>Setting address to %1...</source>
        <translation>Adresse wird auf %1 gesetzt...</translation>
    </message>
    <message>
        <source>Setting ID to %1...</source>
        <translation>ID wird auf %1 gesetzt...</translation>
    </message>
    <message>
        <source>Setting customer location to %1...</source>
        <translation>Kundenstandort wird auf %1 gesetzt...</translation>
    </message>
    <message>
        <source>Setting date and time to %1...</source>
        <translation>Datum und Uhrzeit werden auf %1 gesetzt...</translation>
    </message>
    <message>
        <source>Setting fixed date...</source>
        <translation>Stichtag wird gesetzt...</translation>
    </message>
    <message>
        <source>Valid range is from %1 to %2 with step of %3 minutes</source>
        <translation>Gültiger Bereich: %1 bis %2 in Schritten von %3 Minuten</translation>
    </message>
    <message>
        <source>Setting averaging duration to %1 min...</source>
        <translation>Mittelungsdauer wird auf %1 min gesetzt...</translation>
    </message>
    <message>
        <source>Clearing max values...</source>
        <translation>Höchstwerte werden gelöscht...</translation>
    </message>
    <message>
        <source>Reseting error word/time...</source>
        <translation>Fehlerwort/-zeit wird zurückgesetzt...</translation>
    </message>
    <message>
        <source>Selecting readout telegrams...</source>
        <translation>Auslesetelegramme werden ausgewählt...</translation>
    </message>
    <message>
        <source>Getting bus credit...</source>
        <translation>Bus-Kredit wird gelesen...</translation>
    </message>
    <message>
        <source>Turning bus credit on...</source>
        <translation>Bus-Kredit wird eingeschaltet...</translation>
    </message>
    <message>
        <source>Turning bus credit off...</source>
        <translation>Bus-Kredit wird ausgeschaltet...</translation>
    </message>
    <message>
        <source>Setting password</source>
        <translation>Passwort setzen</translation>
    </message>
    <message>
        <source>Writing password...</source>
        <translation>Passwort wird geschrieben...</translation>
    </message>
    <message>
        <source>Invalid battery type %1.</source>
        <translation>Ungültiger Batterietyp %1.</translation>
    </message>
    <message>
        <source>Writing battery type ...</source>
        <translation>Batterietyp wird geschrieben ...</translation>
    </message>
    <message>
        <source>Writing simulated temperatures ...</source>
        <translation>Simulierte Temperaturen werden geschrieben ...</translation>
    </message>
    <message>
        <source>Writing flow treshold ...</source>
        <translation>Durchflussschwelle wird geschrieben ...</translation>
    </message>
    <message>
        <source>Baud rate not supported by Quillon. </source>
        <translation>Baudrate wird von Quillon nicht unterstützt. </translation>
    </message>
    <message>
        <source>Setting baud rate...</source>
        <translation>Baudrate wird gesetzt...</translation>
    </message>
    <message>
        <source>The module acknowledged the new password. A module acknowledges an old password that is wrong as well and then keeps its password, so the change cannot be confirmed: please check the new password with a command whose value is read back, such as the fixed date.</source>
        <translation>Das Modul hat das neue Passwort quittiert. Ein Modul quittiert auch ein falsches altes Passwort und behält dann sein Passwort, daher kann die Änderung nicht bestätigt werden: Bitte prüfen Sie das neue Passwort mit einem Befehl, dessen Wert zurückgelesen wird, etwa dem Stichtag.</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Lese</translation>
    </message>
    <message>
        <source>fixed date</source>
        <translation>Stichtag</translation>
    </message>
    <message>
        <source>Invalid memory image.</source>
        <translation>Ungültiges Speicherabbild.</translation>
    </message>
    <message>
        <source>The module acknowledged the new fixed date but did not take it: it holds %1.%2. Please check the operator password.</source>
        <translation>Das Modul hat den neuen Stichtag quittiert, aber nicht übernommen: Es hält %1.%2. Bitte prüfen Sie das Bedienerpasswort.</translation>
    </message>
    <message>
        <source>The module acknowledged the new date and time but did not take them: it shows %1. Please check the operator password.</source>
        <translation>Das Modul hat Datum und Uhrzeit quittiert, aber nicht übernommen: Es zeigt %1. Bitte prüfen Sie das Bedienerpasswort.</translation>
    </message>
    <message>
        <source>The readout of the module holds no date and time to check the new value against.</source>
        <translation>Die Auslesung des Moduls enthält kein Datum und keine Uhrzeit, mit denen der neue Wert geprüft werden könnte.</translation>
    </message>
    <message>
        <source>Nimbra - Select Volume-VIF and Flow-VIF</source>
        <translation>Nimbra - Volumen-VIF und Durchfluss-VIF wählen</translation>
    </message>
    <message>
        <source>Read error</source>
        <translation>Lesefehler</translation>
    </message>
    <message>
        <source>Nimbra - Reset min/max values</source>
        <translation>Nimbra - Min/Max-Werte zurücksetzen</translation>
    </message>
</context>
<context>
    <name>un_tariff</name>
    <message>
        <source>Command is not supported for this meter type.</source>
        <translation>Der Befehl wird für diesen Zählertyp nicht unterstützt.</translation>
    </message>
    <message>
        <source>The threshold %1 is not a number.</source>
        <translation>Der Schwellwert %1 ist keine Zahl.</translation>
    </message>
    <message>
        <source>The threshold is not a number.</source>
        <translation>Der Schwellwert ist keine Zahl.</translation>
    </message>
    <message>
        <source>The threshold must not be negative.</source>
        <translation>Der Schwellwert darf nicht negativ sein.</translation>
    </message>
    <message>
        <source>The threshold %1 is too large: the meter keeps at most %2.</source>
        <translation>Der Schwellwert %1 ist zu groß: der Zähler speichert höchstens %2.</translation>
    </message>
    <message>
        <source>The threshold %1 is too large for the meter.</source>
        <translation>Der Schwellwert %1 ist für den Zähler zu groß.</translation>
    </message>
    <message>
        <source>The start time %1:%2 is no time of day.</source>
        <translation>Die Startzeit %1:%2 ist keine Uhrzeit.</translation>
    </message>
    <message>
        <source>The duration must lie between 1 and 1439 minutes: %1 cannot be written.</source>
        <translation>Die Dauer muss zwischen 1 und 1439 Minuten liegen: %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The temperature limit must lie between 0 and 130 °C: %1 cannot be written.</source>
        <translation>Die Temperaturgrenze muss zwischen 0 und 130 °C liegen: %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Command executed successfully.</source>
        <translation>Befehl erfolgreich ausgeführt.</translation>
    </message>
    <message>
        <source>Reading tariff settings...</source>
        <translation>Lese Tarifeinstellungen...</translation>
    </message>
    <message>
        <source>Cannot continue. Meter has changed.</source>
        <translation>Abbruch. Der Zähler wurde gewechselt.</translation>
    </message>
    <message>
        <source>Writing tariff settings...</source>
        <translation>Schreibe Tarifeinstellungen...</translation>
    </message>
    <message>
        <source>Writing tariff time...</source>
        <translation>Schreibe Tarifzeit...</translation>
    </message>
    <message>
        <source>Tariff function is disabled</source>
        <translation>Tariffunktion ist ausgeschaltet</translation>
    </message>
    <message>
        <source>Average power</source>
        <translation>Mittlere Leistung</translation>
    </message>
    <message>
        <source>Volume Flow</source>
        <translation>Durchfluss</translation>
    </message>
    <message>
        <source>Inlet temperature</source>
        <translation>Vorlauftemperatur</translation>
    </message>
    <message>
        <source>Outlet temperature</source>
        <translation>Rücklauftemperatur</translation>
    </message>
    <message>
        <source>Temperature difference</source>
        <translation>Temperaturdifferenz</translation>
    </message>
    <message>
        <source>is greater than</source>
        <translation>ist größer als</translation>
    </message>
    <message>
        <source>is lower than</source>
        <translation>ist kleiner als</translation>
    </message>
    <message>
        <source>Start/Stop time</source>
        <translation>Start-/Stoppzeit</translation>
    </message>
    <message>
        <source>Tariff bonus / malus with power calculation mode</source>
        <translation>Tarif Bonus / Malus mit Leistungsberechnung</translation>
    </message>
    <message>
        <source>Tariff bonus / malus (without power calculation mode)</source>
        <translation>Tarif Bonus / Malus (ohne Leistungsberechnung)</translation>
    </message>
    <message>
        <source>Meter</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>Fabrication Number</source>
        <translation>Fabrikationsnummer</translation>
    </message>
    <message>
        <source>Old tariff setup:</source>
        <translation>Alte Tarifeinstellung:</translation>
    </message>
    <message>
        <source>Old tariff treshold:</source>
        <translation>Alter Tarifschwellwert:</translation>
    </message>
    <message>
        <source>Current tariff energy value:</source>
        <translation>Aktuelle Tarifenergie:</translation>
    </message>
    <message>
        <source>Read at:</source>
        <translation>Gelesen am:</translation>
    </message>
    <message>
        <source>New tariff setup:</source>
        <translation>Neue Tarifeinstellung:</translation>
    </message>
    <message>
        <source>New tariff treshold:</source>
        <translation>Neuer Tarifschwellwert:</translation>
    </message>
    <message>
        <source>Programmed at:</source>
        <translation>Programmiert am:</translation>
    </message>
    <message>
        <source>Time stamp is PC time</source>
        <translation>Zeitstempel ist PC-Zeit</translation>
    </message>
    <message>
        <source>End of protocol</source>
        <translation>Ende des Protokolls</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>un_tariff_flow</name>
    <message>
        <source>The tariff protocol was written to %1.</source>
        <translation>Das Tarifprotokoll wurde nach %1 geschrieben.</translation>
    </message>
    <message>
        <source>The tariff protocol could not be written: %1</source>
        <translation>Das Tarifprotokoll konnte nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>view_dialog_buttons</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>view_lost_work</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>The scan empties the &quot;Scanned&quot; list. The meters in it (%1) and everything read from them (readings, daily consumption, logger data) will be lost.</source>
        <translation>Die Suche leert die Liste „Gefunden“. Die Zähler darin (%1) und alles, was von ihnen gelesen wurde (Messwerte, Tagesverbrauch, Loggerdaten), gehen verloren.</translation>
    </message>
    <message>
        <source>Start the scan anyway?</source>
        <translation>Die Suche trotzdem starten?</translation>
    </message>
    <message>
        <source>Do not ask again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>Results that were neither exported nor saved will be lost: meters in the &quot;Scanned&quot; list: %1; meters with readings, daily consumption or logger data: %2.</source>
        <translation>Ergebnisse, die weder exportiert noch gespeichert wurden, gehen verloren: Zähler in der Liste „Gefunden“: %1; Zähler mit Messwerten, Tagesverbrauch oder Loggerdaten: %2.</translation>
    </message>
    <message>
        <source>Quit and lose them?</source>
        <translation>Beenden und sie verwerfen?</translation>
    </message>
    <message>
        <source>An operation is running. Abort it first (F7, &quot;Abort communication&quot;) or wait until it has ended, then quit.</source>
        <translation>Ein Vorgang läuft. Brechen Sie ihn zuerst ab (F7, „Kommunikation abbrechen“) oder warten Sie, bis er beendet ist, und beenden Sie dann.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Every meter on the bus answers at address 254: several meters probably answered at once. A scan finds each meter at its own address.</source>
        <translation>Auf Adresse 254 antwortet jeder Zähler am Bus: Wahrscheinlich haben mehrere Zähler gleichzeitig geantwortet. Eine Suche findet jeden Zähler unter seiner eigenen Adresse.</translation>
    </message>
    <message>
        <source>Scan the bus now?</source>
        <translation>Den Bus jetzt absuchen?</translation>
    </message>
</context>
<context>
    <name>view_month_groups</name>
    <message>
        <source>no date</source>
        <translation>ohne Datum</translation>
    </message>
    <message>
        <source>%1: %2 (%3)</source>
        <translation>%1: %2 (%3)</translation>
    </message>
</context>
</TS>
