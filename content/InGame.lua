-- What the game keeps over every scene: the satchel that opens the
-- belongings (bottom right), the switch that shows or hides the scene's
-- markers (top right, beside the objectives' notepad button), the icon of the object in hand, and the movie layers (the movie
-- itself, a click catcher over it, and the button that skips it).
textAttributs = '<section style="left" /><color r="246" g="236" b="217"/><font file="Common/Fonts/arial.ttf" size="14" />'

local function picture(name, file)
    return KaSpriteLayout{ name = name, sizeType = Percent, size = {1, 1, 1}, image = file }
end

KaLayout{
    name = "inGame",
    sizeType = Percent, size = {1, 1, 1},
    KaButtonLayout{
        name = "inventoryButton",
        -- Round at every window shape: a square as wide as 0.08 of a 4:3
        -- window, held square as the window changes shape.
        sizeType = Percent, size = {0.08, 0.08 * 4 / 3, 1},
        ratio = 1, ratioMode = LetterBox,
        position = {0.93, 0.89, 0.5},
        upLayout = picture("inventoryButtonUp", "menus/inGame/satchel.png"),
        downLayout = KaSpriteLayout{
            name = "inventoryButtonDown",
            sizeType = Percent, size = {0.92, 0.92, 1},
            image = "menus/inGame/satchel.png",
            color = {242, 220, 180, 255},
        },
        -- Shown while a hint names it, before it takes clicks: as it is.
        disabledLayout = picture("inventoryButtonDisabled", "menus/inGame/satchel.png"),
    },
    KaCheckboxLayout{
        name = "markersVisibleButton",
        -- Square at every window's shape, as the satchel.
        sizeType = Percent, size = {0.05, 0.05 * 4 / 3, 1},
        ratio = 1, ratioMode = LetterBox,
        -- Left of the objectives' notepad button, level with it.
        position = {0.855, 0.09, 0.5},
        activeLayout = picture("markersHidden", "menus/inGame/markersOff.png"),
        unactiveLayout = picture("markersShown", "menus/inGame/markersOn.png"),
    },
    KaSpriteLayout{
        name = "currentObjectSprite",
        -- At the object's picture's shape, whatever the window's.
        sizeType = Percent, size = {0.06, 0.08, 1},
        ratioMode = LetterBox,
        position = {0.85, 0.9, 0.5},
    },
}

KaLayout{
    name = "videoLayout",
    sizeType = Percent, size = {1, 1, 1},
    KaButtonLayout{
        name = "videoBackgroundButton",
        sizeType = Percent, size = {1, 1, 1},
        upLayout = KaSpriteLayout{
            name = "videoBackground",
            sizeType = Percent, size = {1, 1, 1},
            image = "pictures/black64x64.png",
        },
    },
    KaSpriteLayout{
        name = "video",
        sizeType = Percent, size = {1, 1, 1},
        ratio = 16 / 9, ratioMode = LetterBox,
    },
}

KaLayout{
    name = "videoButtonLayout",
    sizeType = Percent, size = {1, 1, 1},
    KaButtonLayout{
        name = "skipVideoButton",
        -- At its picture's shape (twice as wide as high) at every window
        -- shape.
        sizeType = Percent, size = {0.1, 0.07, 1},
        ratio = 2, ratioMode = LetterBox,
        position = {0.92, 0.92, 0.5},
        upLayout = picture("skipVideoUp", "menus/inGame/skip.png"),
    },
}
