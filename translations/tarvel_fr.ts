<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en">
<context>
    <name>AccentColours</name>
    <message>
        <source>Red</source>
        <translation>Rouge</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Jaune</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Vert</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Bleu</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Violet</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>Theme Default</source>
        <translation>Couleur du thème</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Personnalisée</translation>
    </message>
    <message>
        <source>Custom…</source>
        <translation>Personnalisée…</translation>
    </message>
</context>
<context>
    <name>AccentPickerView</name>
    <message>
        <source>Accent: %1</source>
        <translation>Couleur d’accentuation&#xa0;: %1</translation>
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
        <translation>Tarvel affiche dans le tableau de bord ce que joue l’application Qobuz, la contrôle et change son style.
Il fonctionne en arrière-plan d’une session de bureau et ne prend aucun argument.</translation>
    </message>
    <message>
        <source>Displays this help.</source>
        <translation>Afficher cette aide.</translation>
    </message>
    <message>
        <source>Try &apos;tarvel --help&apos;.</source>
        <translation>Saisissez «&#xa0;tarvel --help&#xa0;» pour plus d’informations.</translation>
    </message>
    <message>
        <source>takes no arguments, but was given &apos;%1&apos;</source>
        <translation>ne prend aucun argument, mais a reçu «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>needs a graphical session, but found no display (DISPLAY or WAYLAND_DISPLAY)</source>
        <translation>a besoin d’une session graphique, mais aucun affichage n’a été trouvé (DISPLAY ou WAYLAND_DISPLAY)</translation>
    </message>
    <message>
        <source>needs a home folder, but HOME is not set</source>
        <translation>a besoin d’un dossier personnel, mais HOME n’est pas défini</translation>
    </message>
    <message>
        <source>needs an absolute home folder, but HOME is &apos;%1&apos;</source>
        <translation>a besoin d’un chemin absolu pour le dossier personnel, mais HOME vaut «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>cannot use the home folder &apos;%1&apos;: %2</source>
        <translation>ne peut pas utiliser le dossier personnel «&#xa0;%1&#xa0;»&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>FileError</name>
    <message>
        <source>app.html links to a file outside %1; Tarvel leaves it alone</source>
        <translation>app.html renvoie vers un fichier situé hors de %1&#xa0;; Tarvel n’y touche pas</translation>
    </message>
    <message>
        <source>app.html is not valid UTF-8 text</source>
        <translation>app.html n’est pas un texte UTF-8 valide</translation>
    </message>
    <message>
        <source>app.html would be larger than %1 MiB with the loader</source>
        <translation>app.html dépasserait %1&#xa0;Mio avec le script de chargement</translation>
    </message>
    <message>
        <source>Cannot set the icon of %1: %2</source>
        <translation>Impossible de définir l’icône de %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Cannot set the icon of %1: no image plugin for icns is installed</source>
        <translation>Impossible de définir l’icône de %1&#xa0;: aucun module d’images n’est installé pour le format icns</translation>
    </message>
    <message>
        <source>Cannot set the icon of %1: the icon is not a readable image (%2)</source>
        <translation>Impossible de définir l’icône de %1&#xa0;: l’icône n’est pas une image lisible (%2)</translation>
    </message>
    <message>
        <source>Cannot record the icon on %1: %2</source>
        <translation>Impossible d’enregistrer l’icône sur %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Impossible de lire %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Impossible d’écrire %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Cannot read %1: not a regular file</source>
        <translation>Impossible de lire %1&#xa0;: ce n’est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>Cannot read %1: larger than %2 MiB</source>
        <translation>Impossible de lire %1&#xa0;: plus de %2&#xa0;Mio</translation>
    </message>
    <message>
        <source>Cannot read %1: larger than %2 bytes</source>
        <translation>Impossible de lire %1&#xa0;: plus de %2&#xa0;octets</translation>
    </message>
    <message>
        <source>Cannot write %1: it was replaced while being written</source>
        <translation>Impossible d’écrire %1&#xa0;: le fichier a été remplacé pendant l’écriture</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1: no Trash for it</source>
        <translation>%1&#xa0;: aucune corbeille pour cet élément</translation>
    </message>
    <message>
        <source>LANGUAGE_CODE</source>
        <extracomment>The code of this translation&apos;s language, such as &quot;fr&quot;</extracomment>
        <translation>fr</translation>
    </message>
</context>
<context>
    <name>MenuModel</name>
    <message>
        <source>Show Track Information</source>
        <translation>Afficher les informations de la piste</translation>
    </message>
    <message>
        <source>Open Fullscreen Player on Play</source>
        <translation>Ouvrir le lecteur plein écran à la lecture</translation>
    </message>
    <message>
        <source>Show Qobuz</source>
        <translation>Afficher Qobuz</translation>
    </message>
    <message>
        <source>Reload Qobuz</source>
        <translation>Recharger Qobuz</translation>
    </message>
    <message>
        <source>Launch at Login</source>
        <translation>Lancer à l’ouverture de session</translation>
    </message>
    <message>
        <source>Update Available…</source>
        <translation>Mise à jour disponible…</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Rechercher des mises à jour…</translation>
    </message>
    <message>
        <source>Uninstall Tarvel…</source>
        <translation>Désinstaller Tarvel…</translation>
    </message>
    <message>
        <source>Quit Tarvel</source>
        <translation>Quitter Tarvel</translation>
    </message>
    <message>
        <source>Use Custom Theme</source>
        <translation>Utiliser le thème personnalisé</translation>
    </message>
    <message>
        <source>Accent Colour</source>
        <translation>Couleur d’accentuation</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
</context>
<context>
    <name>MenuTexts</name>
    <message>
        <source>Nothing playing</source>
        <translation>Aucune lecture en cours</translation>
    </message>
</context>
<context>
    <name>Onboarding</name>
    <message>
        <source>Tarvel adds custom styles and shortcuts to the Qobuz app, shows what’s playing in the menubar, and keeps everything in place when Qobuz updates.

</source>
        <translation>Tarvel ajoute des styles et des raccourcis personnalisés à l’application Qobuz, affiche dans le tableau de bord ce qui est en cours de lecture et garde tout en place quand Qobuz se met à jour.

</translation>
    </message>
    <message>
        <source>Welcome to Tarvel</source>
        <translation>Bienvenue dans Tarvel</translation>
    </message>
    <message>
        <source>Tarvel needs permission to modify Qobuz</source>
        <translation>Tarvel a besoin d’une autorisation pour modifier Qobuz</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Tarvel is set up</source>
        <translation>Tarvel est configuré</translation>
    </message>
    <message>
        <source>Tarvel can’t find the Qobuz app. Install it from %1 and Tarvel will set it up automatically.</source>
        <translation>Tarvel ne trouve pas l’application Qobuz. Installez-la depuis %1 et Tarvel la configurera automatiquement.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Tarvel couldn’t set up %1.</source>
        <translation>Tarvel n’a pas pu configurer %1.</translation>
    </message>
    <message>
        <source> or </source>
        <translation> ou </translation>
    </message>
    <message numerus="yes">
        <source>%1 needs to restart to load Tarvel.</source>
        <translation>
            <numerusform>%1 doit redémarrer pour charger Tarvel.</numerusform>
            <numerusform>%1 doivent redémarrer pour charger Tarvel.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 need to restart to load Tarvel.</source>
        <translation>
            <numerusform>%1 doit redémarrer pour charger Tarvel.</numerusform>
            <numerusform>%1 doivent redémarrer pour charger Tarvel.</numerusform>
        </translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Redémarrer maintenant</translation>
    </message>
    <message>
        <source>You’re all set. Tarvel is in the menubar, showing the current track.</source>
        <translation>Tout est prêt. Tarvel est dans le tableau de bord et affiche la piste en cours.</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 et %2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>Tarvel couldn’t open %1. Open it yourself.</source>
        <translation>Tarvel n’a pas pu ouvrir %1. Ouvrez ce dossier vous-même.</translation>
    </message>
</context>
<context>
    <name>PatchSection</name>
    <message>
        <source>%1: styles active</source>
        <translation>%1&#xa0;: styles actifs</translation>
    </message>
    <message>
        <source>%1: Restart to Apply</source>
        <translation>%1&#xa0;: redémarrer pour appliquer</translation>
    </message>
    <message>
        <source>%1: patched</source>
        <translation>%1&#xa0;: modifié</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1: not patched</source>
        <translation>%1&#xa0;: non modifié</translation>
    </message>
    <message>
        <source>Remove Patch from Qobuz</source>
        <translation>Retirer la modification de Qobuz</translation>
    </message>
    <message>
        <source>Patch Qobuz</source>
        <translation>Modifier Qobuz</translation>
    </message>
    <message>
        <source>No Qobuz app found</source>
        <translation>Aucune application Qobuz trouvée</translation>
    </message>
</context>
<context>
    <name>Patcher</name>
    <message>
        <source>Needs reinstalling (an older Tarvel broke it)</source>
        <extracomment>A status after a colon, not a sentence</extracomment>
        <translation>nécessite une réinstallation (une ancienne version de Tarvel l’a endommagée)</translation>
    </message>
    <message>
        <source>app.html has changed; no place to add the loader</source>
        <extracomment>A status after a colon, not a sentence</extracomment>
        <translation>app.html a changé&#xa0;; aucun emplacement où ajouter le script de chargement</translation>
    </message>
    <message>
        <source>Can&apos;t read app.html</source>
        <extracomment>A status after a colon, not a sentence</extracomment>
        <translation>impossible de lire app.html</translation>
    </message>
</context>
<context>
    <name>PermissionTexts</name>
    <message>
        <source>Needs write access to its files</source>
        <extracomment>A status after a colon, not a sentence</extracomment>
        <translation>nécessite les droits d’écriture sur ses fichiers</translation>
    </message>
    <message>
        <source>To do that, Tarvel adds one line to a file inside the Qobuz app, but the Qobuz app’s files are not writable for you.

Open its folder, give yourself write access to it and everything in it, then come back and click Try Again.</source>
        <translation>Pour cela, Tarvel ajoute une ligne à un fichier de l’application Qobuz, mais vous n’avez pas les droits d’écriture sur les fichiers de l’application Qobuz.

Ouvrez son dossier, accordez-vous les droits d’écriture sur ce dossier et sur tout son contenu, puis revenez et cliquez sur «&#xa0;Réessayer&#xa0;».</translation>
    </message>
    <message>
        <source>Open Qobuz Folder</source>
        <translation>Ouvrir le dossier de Qobuz</translation>
    </message>
    <message>
        <source>Give yourself write access to Qobuz</source>
        <translation>Accordez-vous les droits d’écriture sur Qobuz</translation>
    </message>
    <message>
        <source>When the Qobuz app’s files are writable for you, click Try Again.</source>
        <translation>Quand vous aurez les droits d’écriture sur les fichiers de l’application Qobuz, cliquez sur «&#xa0;Réessayer&#xa0;».</translation>
    </message>
    <message>
        <source>Tarvel still can’t modify Qobuz. Check that you can write to the Qobuz app’s folder and everything in it, then click Try Again.</source>
        <translation>Tarvel ne peut toujours pas modifier Qobuz. Vérifiez que vous avez les droits d’écriture sur le dossier de l’application Qobuz et sur tout son contenu, puis cliquez sur «&#xa0;Réessayer&#xa0;».</translation>
    </message>
    <message>
        <source>Open Qobuz Folder…</source>
        <translation>Ouvrir le dossier de Qobuz…</translation>
    </message>
</context>
<context>
    <name>PlaybackControlsView</name>
    <message>
        <source>Previous Track</source>
        <translation>Piste précédente</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lecture</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Piste suivante</translation>
    </message>
</context>
<context>
    <name>QtUserInterface</name>
    <message>
        <source>Software Update</source>
        <translation>Mise à jour du logiciel</translation>
    </message>
    <message>
        <source>A new version of %1 is available!</source>
        <translation>Une nouvelle version de %1 est disponible&#xa0;!</translation>
    </message>
    <message>
        <source>%1 %2 is now available—you have %3. Would you like to download it now?</source>
        <translation>%1 %2 est disponible&#xa0;; vous avez la version %3. Voulez-vous la télécharger maintenant&#xa0;?</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Notes de version</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Installer la mise à jour</translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation>Me le rappeler plus tard</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Ignorer cette version</translation>
    </message>
</context>
<context>
    <name>StandardUpdaterController</name>
    <message>
        <source>Update Error!</source>
        <translation>Erreur de mise à jour</translation>
    </message>
    <message>
        <source>the update signing key is not a base64 Ed25519 public key</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>la clé de signature des mises à jour n’est pas une clé publique Ed25519 en base64</translation>
    </message>
    <message>
        <source>the update feed address is not an http or https address</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>l’adresse du flux de mises à jour n’est pas une adresse http ou https</translation>
    </message>
    <message>
        <source>the update feed could not be read: </source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>le flux de mises à jour n’a pas pu être lu&#xa0;: </translation>
    </message>
    <message>
        <source>the update feed is not a valid feed: </source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>le flux de mises à jour n’est pas valide&#xa0;: </translation>
    </message>
    <message>
        <source>You’re up to date!</source>
        <translation>Vous êtes à jour&#xa0;!</translation>
    </message>
    <message>
        <source>%1 %2 is the newest version available.</source>
        <translation>%1 %2 est la version la plus récente.</translation>
    </message>
    <message>
        <source>the download is larger than %1 bytes</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>le téléchargement dépasse %1&#xa0;octets</translation>
    </message>
    <message>
        <source>the download failed: </source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>le téléchargement a échoué&#xa0;: </translation>
    </message>
    <message>
        <source>%1 %2 was not installed: the download’s signature does not match %1’s update signing key, so it was discarded.</source>
        <translation>%1 %2 n’a pas été installé&#xa0;: la signature du téléchargement ne correspond pas à la clé de signature des mises à jour de %1, il a donc été supprimé.</translation>
    </message>
    <message>
        <source>the folder %1 could not be created</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>le dossier %1 n’a pas pu être créé</translation>
    </message>
    <message>
        <source>saving the download failed: </source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>l’enregistrement du téléchargement a échoué&#xa0;: </translation>
    </message>
    <message>
        <source>the system could not open %1</source>
        <extracomment>A whole sentence after a colon</extracomment>
        <translation>le système n’a pas pu ouvrir %1</translation>
    </message>
    <message>
        <source>%1 couldn’t check for updates: %2.</source>
        <translation>%1 n’a pas pu rechercher de mises à jour&#xa0;: %2.</translation>
    </message>
    <message>
        <source>%1 %2 was not installed: %3.</source>
        <translation>%1 %2 n’a pas été installé&#xa0;: %3.</translation>
    </message>
</context>
<context>
    <name>Uninstaller</name>
    <message>
        <source>Uninstall Tarvel?</source>
        <translation>Désinstaller Tarvel&#xa0;?</translation>
    </message>
    <message>
        <source>This removes Tarvel’s patch from Qobuz, reloads any open Qobuz window without Tarvel’s styles, and deletes Tarvel’s settings. Tarvel itself was installed for all users and stays where it is: %1.</source>
        <translation>Cela retire de Qobuz la modification de Tarvel, recharge les fenêtres Qobuz ouvertes sans les styles de Tarvel et supprime les paramètres de Tarvel. Tarvel lui-même a été installé pour tous les utilisateurs et reste en place&#xa0;: %1.</translation>
    </message>
    <message>
        <source>This removes Tarvel’s patch from Qobuz, reloads any open Qobuz window without Tarvel’s styles, deletes Tarvel’s settings, and moves Tarvel to the Trash.</source>
        <translation>Cela retire de Qobuz la modification de Tarvel, recharge les fenêtres Qobuz ouvertes sans les styles de Tarvel, supprime les paramètres de Tarvel et met Tarvel à la corbeille.</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Désinstaller</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Tarvel couldn’t remove its patch from Qobuz</source>
        <translation>Tarvel n’a pas pu retirer sa modification de Qobuz</translation>
    </message>
    <message>
        <source>Nothing has been removed. Fix this, then try again.</source>
        <translation>Rien n’a été supprimé. Corrigez ce problème, puis réessayez.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Tarvel couldn’t move itself to the Trash</source>
        <translation>Tarvel n’a pas pu se mettre à la corbeille</translation>
    </message>
    <message>
        <source>Its patch, settings and files are gone, but the program stays (%1). Delete it yourself, or, if it came from a package, %2.</source>
        <translation>Sa modification, ses paramètres et ses fichiers ont été supprimés, mais le programme reste (%1). Supprimez-le vous-même ou, s’il provient d’un paquet, %2.</translation>
    </message>
    <message>
        <source>remove it with the package manager (for example: sudo apt remove tarvel)</source>
        <comment>a whole sentence after a colon</comment>
        <translation>désinstallez-le avec le gestionnaire de paquets (par exemple&#xa0;: sudo apt remove tarvel)</translation>
    </message>
    <message>
        <source>remove it with the package manager (for example: sudo apt remove tarvel)</source>
        <comment>inside a sentence</comment>
        <translation>désinstallez-le avec le gestionnaire de paquets (par exemple&#xa0;: sudo apt remove tarvel)</translation>
    </message>
</context>
</TS>
