-- One carried object: its icon ("upLayout", filled by the game) on a button
-- that fills most of its slot. The icons are square, and so is the button
-- at any window shape: it takes clicks on the icon, not beside it.
dofile("Inventory/widgets.lua")

KaButtonLayout{
    name = "object",
    sizeType = Percent, size = {0.82, 0.82, 1},
    ratio = 1, ratioMode = LetterBox,
    upLayout = KaSpriteLayout{
        name = "upLayout",
        sizeType = Percent, size = {1, 1, 1},
        ratioMode = LetterBox,
    },
}
