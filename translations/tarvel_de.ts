<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AccentColours</name>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Lila</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>Theme Default</source>
        <translation>Designfarbe</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Eigene Farbe</translation>
    </message>
    <message>
        <source>Custom…</source>
        <translation>Eigene Farbe…</translation>
    </message>
</context>
<context>
    <name>AccentPickerView</name>
    <message>
        <source>Accent: %1</source>
        <translation>Akzentfarbe: %1</translation>
    </message>
</context>
<context>
    <name>Alerts</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Tarvel shows what the Qobuz app plays in the panel, controls it, and restyles it.
It runs in the background of a desktop session and takes no arguments.</source>
        <translation>Tarvel zeigt in der Leiste, was die Qobuz-App abspielt, steuert sie und gestaltet sie um.
Es läuft im Hintergrund einer Desktop-Sitzung und nimmt keine Argumente an.</translation>
    </message>
    <message>
        <source>Displays this help.</source>
        <translation>Zeigt diese Hilfe an.</translation>
    </message>
    <message>
        <source>Try &apos;tarvel --help&apos;.</source>
        <translation>„tarvel --help“ liefert weitere Informationen.</translation>
    </message>
    <message>
        <source>takes no arguments, but was given &apos;%1&apos;</source>
        <translation>nimmt keine Argumente an, erhielt aber „%1“</translation>
    </message>
    <message>
        <source>needs a graphical session, but found no display (DISPLAY or WAYLAND_DISPLAY)</source>
        <translation>benötigt eine grafische Sitzung, fand aber keine Anzeige (DISPLAY oder WAYLAND_DISPLAY)</translation>
    </message>
    <message>
        <source>needs a home folder, but HOME is not set</source>
        <translation>benötigt einen Persönlichen Ordner, aber HOME ist nicht gesetzt</translation>
    </message>
    <message>
        <source>needs an absolute home folder, but HOME is &apos;%1&apos;</source>
        <translation>benötigt einen absoluten Pfad zum Persönlichen Ordner, aber HOME ist „%1“</translation>
    </message>
    <message>
        <source>cannot use the home folder &apos;%1&apos;: %2</source>
        <translation>kann den Persönlichen Ordner „%1“ nicht verwenden: %2</translation>
    </message>
</context>
<context>
    <name>FileError</name>
    <message>
        <source>app.html links to a file outside %1; Tarvel leaves it alone</source>
        <translation>app.html verweist auf eine Datei außerhalb von %1; Tarvel lässt sie unverändert</translation>
    </message>
    <message>
        <source>app.html is not valid UTF-8 text</source>
        <translation>app.html ist kein gültiger UTF-8-Text</translation>
    </message>
    <message>
        <source>app.html would be larger than %1 MiB with the loader</source>
        <translation>app.html wäre mit dem Ladeskript größer als %1&#xa0;MiB</translation>
    </message>
    <message>
        <source>Cannot set the icon of %1: %2</source>
        <translation>Das Symbol von %1 kann nicht festgelegt werden: %2</translation>
    </message>
    <message>
        <source>Cannot set the icon of %1: no image plugin for icns is installed</source>
        <translation>Das Symbol von %1 kann nicht festgelegt werden: Es ist kein Bildmodul für icns installiert</translation>
    </message>
    <message>
        <source>Cannot set the icon of %1: the icon is not a readable image (%2)</source>
        <translation>Das Symbol von %1 kann nicht festgelegt werden: Das Symbol ist kein lesbares Bild (%2)</translation>
    </message>
    <message>
        <source>Cannot record the icon on %1: %2</source>
        <translation>Das Symbol kann nicht an %1 vermerkt werden: %2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot read %1: not a regular file</source>
        <translation>%1 kann nicht gelesen werden: keine reguläre Datei</translation>
    </message>
    <message>
        <source>Cannot read %1: larger than %2 MiB</source>
        <translation>%1 kann nicht gelesen werden: größer als %2&#xa0;MiB</translation>
    </message>
    <message>
        <source>Cannot read %1: larger than %2 bytes</source>
        <translation>%1 kann nicht gelesen werden: größer als %2&#xa0;Byte</translation>
    </message>
    <message>
        <source>Cannot write %1: it was replaced while being written</source>
        <translation>%1 kann nicht geschrieben werden: Die Datei wurde während des Schreibens ersetzt</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: no Trash for it</source>
        <translation>%1: kein Papierkorb für dieses Objekt</translation>
    </message>
    <message>
        <source>LANGUAGE_CODE</source>
        <extracomment>The code of this translation&apos;s language, such as &quot;fr&quot;</extracomment>
        <translation>de</translation>
    </message>
</context>
<context>
    <name>MenuModel</name>
    <message>
        <source>Show Track Information</source>
        <translation>Titelinformationen anzeigen</translation>
    </message>
    <message>
        <source>Open Fullscreen Player on Play</source>
        <translation>Bei Wiedergabe Vollbild-Player öffnen</translation>
    </message>
    <message>
        <source>Show Qobuz</source>
        <translation>Qobuz anzeigen</translation>
    </message>
    <message>
        <source>Reload Qobuz</source>
        <translation>Qobuz neu laden</translation>
    </message>
    <message>
        <source>Launch at Login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Update Available…</source>
        <translation>Aktualisierung verfügbar…</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Aktualisierungen suchen…</translation>
    </message>
    <message>
        <source>Uninstall Tarvel…</source>
        <translation>Tarvel deinstallieren…</translation>
    </message>
    <message>
        <source>Quit Tarvel</source>
        <translation>Tarvel beenden</translation>
    </message>
    <message>
        <source>Use Custom Theme</source>
        <translation>Eigenes Design verwenden</translation>
    </message>
    <message>
        <source>Accent Colour</source>
        <translation>Akzentfarbe</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>MenuTexts</name>
    <message>
        <source>Nothing playing</source>
        <translation>Keine Wiedergabe</translation>
    </message>
</context>
<context>
    <name>Onboarding</name>
    <message>
        <source>Tarvel adds custom styles and shortcuts to the Qobuz app, shows what’s playing in the menubar, and keeps everything in place when Qobuz updates.

</source>
        <translation>Tarvel ergänzt die Qobuz-App um eigene Stile und Tastenkürzel, zeigt in der Leiste, was gerade läuft, und hält alles an seinem Platz, wenn Qobuz aktualisiert wird.

</translation>
    </message>
    <message>
        <source>Welcome to Tarvel</source>
        <translation>Willkommen bei Tarvel</translation>
    </message>
    <message>
        <source>Tarvel needs permission to modify Qobuz</source>
        <translation>Tarvel benötigt die Berechtigung, Qobuz zu ändern</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Tarvel is set up</source>
        <translation>Tarvel ist eingerichtet</translation>
    </message>
    <message>
        <source>Tarvel can’t find the Qobuz app. Install it from %1 and Tarvel will set it up automatically.</source>
        <translation>Tarvel findet die Qobuz-App nicht. Sobald Sie sie von %1 installiert haben, richtet Tarvel sie automatisch ein.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Tarvel couldn’t set up %1.</source>
        <translation>Tarvel konnte Folgendes nicht einrichten: %1.</translation>
    </message>
    <message>
        <source> or </source>
        <translation> oder </translation>
    </message>
    <message numerus="yes">
        <source>%1 needs to restart to load Tarvel.</source>
        <translation>
            <numerusform>%1 muss neu gestartet werden, um Tarvel zu laden.</numerusform>
            <numerusform>%1 müssen neu gestartet werden, um Tarvel zu laden.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 need to restart to load Tarvel.</source>
        <translation>
            <numerusform>%1 muss neu gestartet werden, um Tarvel zu laden.</numerusform>
            <numerusform>%1 müssen neu gestartet werden, um Tarvel zu laden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Jetzt neu starten</translation>
    </message>
    <message>
        <source>You’re all set. Tarvel is in the menubar, showing the current track.</source>
        <translation>Alles bereit. Tarvel ist in der Leiste und zeigt den aktuellen Titel.</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>Tarvel couldn’t open %1. Open it yourself.</source>
        <translation>Tarvel konnte %1 nicht öffnen. Bitte öffnen Sie den Ordner selbst.</translation>
    </message>
</context>
<context>
    <name>PatchSection</name>
    <message>
        <source>%1: styles active</source>
        <translation>%1: Stile aktiv</translation>
    </message>
    <message>
        <source>%1: Restart to Apply</source>
        <translation>%1: zum Übernehmen neu starten</translation>
    </message>
    <message>
        <source>%1: patched</source>
        <translation>%1: angepasst</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: not patched</source>
        <translation>%1: nicht angepasst</translation>
    </message>
    <message>
        <source>Remove Patch from Qobuz</source>
        <translation>Anpassung aus Qobuz entfernen</translation>
    </message>
    <message>
        <source>Patch Qobuz</source>
        <translation>Qobuz anpassen</translation>
    </message>
    <message>
        <source>No Qobuz app found</source>
        <translation>Keine Qobuz-App gefunden</translation>
    </message>
</context>
<context>
    <name>Patcher</name>
    <message>
        <source>Needs reinstalling (an older Tarvel broke it)</source>
        <extracomment>A status after a colon, not a sentence</extracomment>
        <translation>muss neu installiert werden (eine ältere Version von Tarvel hat sie beschädigt)</translation>
    </message>
    <message>
        <source>app.html has changed; no place to add the loader</source>
        <extracomment>A status after a colon, not a sentence</extracomment>
        <translation>app.html wurde geändert; kein Platz zum Einfügen des Ladeskripts</translation>
    </message>
    <message>
        <source>Can&apos;t read app.html</source>
        <extracomment>A status after a colon, not a sentence</extracomment>
        <translation>app.html kann nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>PermissionTexts</name>
    <message>
        <source>Needs write access to its files</source>
        <extracomment>A status after a colon, not a sentence</extracomment>
        <translation>benötigt Schreibrechte für die eigenen Dateien</translation>
    </message>
    <message>
        <source>To do that, Tarvel adds one line to a file inside the Qobuz app, but the Qobuz app’s files are not writable for you.

Open its folder, give yourself write access to it and everything in it, then come back and click Try Again.</source>
        <translation>Dazu fügt Tarvel einer Datei in der Qobuz-App eine Zeile hinzu, aber Sie haben keine Schreibrechte für die Dateien der Qobuz-App.

Öffnen Sie den Ordner der App, erteilen Sie sich Schreibrechte für ihn und alles darin, kommen Sie dann zurück und klicken Sie auf „Erneut versuchen“.</translation>
    </message>
    <message>
        <source>Open Qobuz Folder</source>
        <translation>Qobuz-Ordner öffnen</translation>
    </message>
    <message>
        <source>Give yourself write access to Qobuz</source>
        <translation>Erteilen Sie sich Schreibrechte für Qobuz</translation>
    </message>
    <message>
        <source>When the Qobuz app’s files are writable for you, click Try Again.</source>
        <translation>Sobald Sie Schreibrechte für die Dateien der Qobuz-App haben, klicken Sie auf „Erneut versuchen“.</translation>
    </message>
    <message>
        <source>Tarvel still can’t modify Qobuz. Check that you can write to the Qobuz app’s folder and everything in it, then click Try Again.</source>
        <translation>Tarvel kann Qobuz immer noch nicht ändern. Prüfen Sie, ob Sie Schreibrechte für den Ordner der Qobuz-App und alles darin haben, und klicken Sie dann auf „Erneut versuchen“.</translation>
    </message>
    <message>
        <source>Open Qobuz Folder…</source>
        <translation>Qobuz-Ordner öffnen…</translation>
    </message>
</context>
<context>
    <name>PlaybackControlsView</name>
    <message>
        <source>Previous Track</source>
        <translation>Vorheriger Titel</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Nächster Titel</translation>
    </message>
</context>
<context>
    <name>QtUserInterface</name>
    <message>
        <source>Software Update</source>
        <translation>Softwareaktualisierung</translation>
    </message>
    <message>
        <source>A new version of %1 is available!</source>
        <translation>Eine neue Version von %1 ist verfügbar!</translation>
    </message>
    <message>
        <source>%1 %2 is now available—you have %3. Would you like to download it now?</source>
        <translation>%1 %2 ist jetzt verfügbar – Sie haben %3. Möchten Sie es jetzt herunterladen?</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Versionshinweise</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Aktualisierung installieren</translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation>Später erinnern</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Diese Version überspringen</translation>
    </message>
</context>
<context>
    <name>StandardUpdaterController</name>
    <message>
        <source>Update Error!</source>
        <translation>Aktualisierungsfehler</translation>
    </message>
    <message>
        <source>the update signing key is not a base64 Ed25519 public key</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Der Signaturschlüssel für Aktualisierungen ist kein öffentlicher Ed25519-Schlüssel in Base64</translation>
    </message>
    <message>
        <source>the update feed address is not an http or https address</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Die Adresse des Aktualisierungs-Feeds ist keine http- oder https-Adresse</translation>
    </message>
    <message>
        <source>the update feed could not be read: </source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Der Aktualisierungs-Feed konnte nicht gelesen werden: </translation>
    </message>
    <message>
        <source>the update feed is not a valid feed: </source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Der Aktualisierungs-Feed ist ungültig: </translation>
    </message>
    <message>
        <source>You’re up to date!</source>
        <translation>Sie sind auf dem neuesten Stand!</translation>
    </message>
    <message>
        <source>%1 %2 is the newest version available.</source>
        <translation>%1 %2 ist die neueste verfügbare Version.</translation>
    </message>
    <message>
        <source>the download is larger than %1 bytes</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Der Download ist größer als %1&#xa0;Byte</translation>
    </message>
    <message>
        <source>the download failed: </source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Der Download ist fehlgeschlagen: </translation>
    </message>
    <message>
        <source>%1 %2 was not installed: the download’s signature does not match %1’s update signing key, so it was discarded.</source>
        <translation>%1 %2 wurde nicht installiert: Die Signatur des Downloads passt nicht zum Signaturschlüssel von %1 für Aktualisierungen, daher wurde der Download verworfen.</translation>
    </message>
    <message>
        <source>the folder %1 could not be created</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>saving the download failed: </source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Das Speichern des Downloads ist fehlgeschlagen: </translation>
    </message>
    <message>
        <source>the system could not open %1</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>Das System konnte %1 nicht öffnen</translation>
    </message>
    <message>
        <source>%1 couldn’t check for updates: %2.</source>
        <translation>%1 konnte nicht nach Aktualisierungen suchen: %2.</translation>
    </message>
    <message>
        <source>%1 %2 was not installed: %3.</source>
        <translation>%1 %2 wurde nicht installiert: %3.</translation>
    </message>
</context>
<context>
    <name>Uninstaller</name>
    <message>
        <source>Uninstall Tarvel?</source>
        <translation>Tarvel deinstallieren?</translation>
    </message>
    <message>
        <source>This removes Tarvel’s patch from Qobuz, reloads any open Qobuz window without Tarvel’s styles, and deletes Tarvel’s settings. Tarvel itself was installed for all users and stays where it is: %1.</source>
        <translation>Dadurch wird Tarvels Anpassung aus Qobuz entfernt, jedes offene Qobuz-Fenster ohne Tarvels Stile neu geladen und Tarvels Einstellungen werden gelöscht. Tarvel selbst wurde für alle Benutzer installiert und bleibt, wo es ist: %1.</translation>
    </message>
    <message>
        <source>This removes Tarvel’s patch from Qobuz, reloads any open Qobuz window without Tarvel’s styles, deletes Tarvel’s settings, and moves Tarvel to the Trash.</source>
        <translation>Dadurch wird Tarvels Anpassung aus Qobuz entfernt, jedes offene Qobuz-Fenster ohne Tarvels Stile neu geladen, Tarvels Einstellungen werden gelöscht und Tarvel wird in den Papierkorb verschoben.</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Tarvel couldn’t remove its patch from Qobuz</source>
        <translation>Tarvel konnte seine Anpassung nicht aus Qobuz entfernen</translation>
    </message>
    <message>
        <source>Nothing has been removed. Fix this, then try again.</source>
        <translation>Es wurde nichts entfernt. Beheben Sie das Problem und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Tarvel couldn’t move itself to the Trash</source>
        <translation>Tarvel konnte sich nicht in den Papierkorb verschieben</translation>
    </message>
    <message>
        <source>Its patch, settings and files are gone, but the program stays (%1). Delete it yourself, or, if it came from a package, %2.</source>
        <translation>Anpassung, Einstellungen und Dateien sind entfernt, aber das Programm bleibt (%1). Löschen Sie es selbst oder, falls es aus einem Paket stammt, %2.</translation>
    </message>
    <message>
        <source>remove it with the package manager (for example: sudo apt remove tarvel)</source>
        <comment>a whole sentence after a colon</comment>
        <translation>Entfernen Sie es mit der Paketverwaltung (zum Beispiel: sudo apt remove tarvel)</translation>
    </message>
    <message>
        <source>remove it with the package manager (for example: sudo apt remove tarvel)</source>
        <comment>inside a sentence</comment>
        <translation>entfernen Sie es mit der Paketverwaltung (zum Beispiel: sudo apt remove tarvel)</translation>
    </message>
</context>
</TS>
