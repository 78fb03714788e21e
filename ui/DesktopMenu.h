#pragma once

#include "ui/MenuModel.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QColor;
class QColorDialog;
class QIcon;
class QMenu;
class QStyle;

namespace tarvel {

class Appearance;

class AccentPickerView;
class PlaybackControlsView;

/// Tarvel's own menu as the desktop draws it, with its drawn rows and the colour dialog
/// that its custom accent opens. It shows the entries it is given and hands back what the
/// user chooses; of the commands it runs only quitting, which is its quit entry's own.
class DesktopMenu : public QObject
{
    Q_OBJECT
public:
    DesktopMenu();
    ~DesktopMenu() override;

    /// What a chosen entry runs.
    std::function<void(MenuCommand, const std::optional<QString>&)> onCommand;
    /// Runs as the menu is about to open.
    std::function<void()> onAboutToShow;
    /// A click outside the open menu has closed it.
    std::function<void()> onClosedByClick;
    /// A colour picked in the colour dialog.
    std::function<void(const QColor&)> onColourPanelChanged;

    /// Shows every entry of `entries`: titles, check marks, the accent row at `accent`, and
    /// the patch section made afresh.
    void showEntries(const QList<MenuEntry>& entries, const std::optional<QString>& accent);
    /// Shows the entries that follow the track.
    void showTrack(const QList<MenuEntry>& entries, bool playing);
    /// Sets every entry's enabled state as `entries` has it; lines without one never.
    void validate(const QList<MenuEntry>& entries);
    /// The cover in the track line; a null icon for none.
    void setCover(const QIcon& cover);

    /// Opens the colour dialog preset to `accent`, when that is a colour.
    void openColourPanel(const std::optional<QString>& accent);
    /// Runs the restart that `item` carries the install of; nothing for another item.
    void restartApp(QAction* item);
    /// Quits as the quit entry does.
    void quit();
    /// Takes the desktop's colours and menu font now and whenever they change.
    void followAppearance(const Appearance& appearance);

    static QFont fontWithWeight(const QFont& font, QFont::Weight weight);

    QMenu* menu() const { return m_menu.get(); }
    QAction* trackItem() const { return m_trackItem; }
    QAction* detailItem() const { return m_detailItem; }
    QAction* immersiveItem() const { return m_immersiveItem; }
    QAction* themeItem() const { return m_themeItem; }
    QAction* trackInfoItem() const { return m_trackInfoItem; }
    QAction* loginItem() const { return m_loginItem; }
    QAction* updateItem() const { return m_updateItem; }
    QAction* patchSectionStart() const { return m_patchSectionStart; }
    PlaybackControlsView& playbackControls() const { return *m_playbackControls; }
    AccentPickerView& accentPicker() const { return *m_accentPicker; }
    /// The colour dialog, once `openColourPanel` has made it.
    QColorDialog* colourPanel() const { return m_colourPanel.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void bindItem(QAction* item, const QString& key);
    QAction* makeItem(const QString& key);
    void showEntry(const QList<MenuEntry>& entries, const QString& key);
    void rebuildPatchSection(const QList<MenuEntry>& entries);
    void choose(MenuCommand command, const std::optional<QString>& argument = std::nullopt);

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QStyle> m_style;
    QAction* m_trackItem = nullptr;
    QAction* m_detailItem = nullptr;
    PlaybackControlsView* m_playbackControls = nullptr;
    QAction* m_immersiveItem = nullptr;
    QAction* m_trackInfoItem = nullptr;
    QAction* m_themeItem = nullptr;
    QAction* m_loginItem = nullptr;
    QAction* m_updateItem = nullptr;
    AccentPickerView* m_accentPicker = nullptr;
    QAction* m_patchSectionStart = nullptr;
    QAction* m_quitItem = nullptr;
    std::unique_ptr<QColorDialog> m_colourPanel;
    /// The entries' shape, which the actions are bound to.
    QList<MenuEntry> m_shape;
    /// The menu's plain entries by key, and back.
    QHash<QString, QAction*> m_actions;
    QHash<QAction*, QString> m_keys;
};

} // namespace tarvel
