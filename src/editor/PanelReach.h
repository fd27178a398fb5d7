#pragma once

// Keeps the editor's two panels where the user can reach them. Before a panel is first drawn, and
// whenever the window's size changes (and at the first start): a panel whose title bar is not
// wholly inside the window is moved the least that shows it whole, cut to the window where it is
// larger; a panel smaller than its widgets need is made that large (cut to the window); two panels
// one of which would hide the other, or that the check brings over one another, are set side by
// side where the window has room. Anything else stays where the user or imgui.ini put it. Called
// once a frame, before the panels begin.
void keepPanelsWithinReach(const char* mainPanel, const char* codeEditorPanel);

enum class Panel { Main, CodeEditor };
// Before the panel begins: it cannot be made smaller than its widgets need (cut to the window),
// by a drag of its corner or by imgui.ini.
void keepPanelUsable(Panel panel);
