// One place tile of the sidebar's grid (Today, Waiting, Pinned, Companies): the place's
// symbol in its colour over its title, on a rounded 12-pixel tile at least 52 high, with
// the count in the top-trailing corner from 1 up. Selected, it is tinted with the accent;
// under increased contrast every tile has an edge, and the selected one (or, with
// differentiate-without-colour, only the selected one) a 2-pixel accent outline.
// Screen readers hear "Title" or "Title, N", the selected state, and the tile's menu
// commands as its actions.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Home/Sidebar/HomeSidebarRows.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace vantel {

class HomePlaceTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 52;
    static constexpr int cornerRadius = 12;

    HomePlaceTile(SidebarTile tile, QColor colour, QWidget* parent = nullptr);

    const SidebarTile& tile() const { return tile_; }
    void setTile(SidebarTile tile);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // The context menu and accessibility actions.
    std::function<MenuCommands()> commands;

    // The outline the tile draws now: width 0 for none.
    struct Edge {
        double width = 0;
        bool accent = false;
    };
    Edge edge() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    SidebarTile tile_;
    QColor colour_;
    bool selected_ = false;
};

}  // namespace vantel
