-- The background of the fish quay at dusk, the office on the right, painted
-- at build time under Camera01020; over it, hidden until the clerk's key
-- opens it, the tide table's case standing open, and the open case once the
-- tide table is taken from it (one or the other is shown, never both).
dofile("scenes/gui.lua")
SceneBackground({"TideCaseOpen", "TideCaseEmpty"})
