-- The options screen over the menu video: the four volumes, each a bar
-- between a minus and a plus button, lit from the left as far as the
-- volume goes, with ten steps marked under it (the caret stands under the
-- step the volume is on; at full volume the bar is lit to its end and no
-- step is left to point at), then the tutorial, the credits and the way
-- back.
dofile("menus/mainMenu/style.lua")

musicPath = "menus/music/menu.ogg"
dialogTestPath = "menus/options/dialogTest.ogg"
videoTestPath = "menus/options/videoTest.ogg"

local marks = 10

-- Round at every window shape: a square as wide as 0.05 of a 4:3 window,
-- held square as the window changes shape.
local function roundButton(name, picture, x, y)
    return KaButtonLayout{
        name = name,
        sizeType = Percent, size = {0.05, 0.05 * 4 / 3, 1},
        ratio = 1, ratioMode = LetterBox,
        position = {x, y, 0.5},
        upLayout = KaSpriteLayout{ name = name .. "Up", sizeType = Percent, size = {1, 1, 1},
            image = "menus/options/" .. picture .. ".png" },
        rollOverLayout = KaSpriteLayout{ name = name .. "RollOver", sizeType = Percent, size = {1, 1, 1},
            image = "menus/options/" .. picture .. "Over.png" },
        downLayout = KaSpriteLayout{ name = name .. "Down", sizeType = Percent, size = {1, 1, 1},
            image = "menus/options/" .. picture .. "Over.png" },
    }
end

-- The bar: its picture lit from end to end ("<channel>VolumeTrack"), and
-- over the lit inside a groove ("<channel>VolumeSprite") that the game crops
-- from the left by the volume, so that the light shows from 0 to the volume.
local bar = { left = 0.43, width = 0.32, height = 0.045 }
-- The inside of "menus/options/gaugeBar.png" (512 x 48): 6 pixels in.
local inset = { x = 6 / 512, y = 6 / 48 }
local inner = { left = bar.left + bar.width * inset.x, width = bar.width * (1 - 2 * inset.x) }

local function picture(name, image, size, x, y)
    return KaSpriteLayout{
        name = name,
        sizeType = Percent, size = size,
        position = {x, y, 0.5},
        image = "menus/options/" .. image .. ".png",
    }
end

local function volumeRow(channel, key, y)
    local row = {
        name = channel .. "Row",
        sizeType = Percent, size = {1, 1, 1},
        KaTextLayout{
            name = channel .. "Label",
            sizeType = Percent, size = {0.22, 0.06, 1},
            position = {0.22, y, 0.5},
            text = Typo("left", Palette.cream, "ProDisplay.ttf", 26) .. '$(' .. key .. ')',
        },
        roundButton(channel .. "VolumeMinusButton", "minus", 0.39, y),
        roundButton(channel .. "VolumePlusButton", "plus", 0.79, y),
        picture(channel .. "VolumeTrack", "gaugeBar", {bar.width, bar.height, 1}, bar.left + bar.width / 2, y - 0.012),
        Tinted(channel .. "VolumeSprite", {inner.width, bar.height * (1 - 2 * inset.y), 1},
            {inner.left + inner.width / 2, y - 0.012, 0.5}, Palette.navy),
    }
    -- Step i holds the volumes from i / marks up to (i + 1) / marks: its
    -- mark stands under the bar where that step starts.
    for i = 0, marks - 1 do
        local x = inner.left + inner.width * i / marks
        table.insert(row, picture(channel .. "VolumeSprite" .. i .. "Off", "gaugeOff", {0.016, 0.03, 1}, x, y + 0.03))
        table.insert(row, picture(channel .. "VolumeSprite" .. i, "gaugeOn", {0.016, 0.03, 1}, x, y + 0.03))
    end
    return KaLayout(row)
end

KaLayout{
    name = "menu2",
    sizeType = Percent, size = {1, 1, 1},
    Tinted("veil", {1, 1, 1}, {0.5, 0.5, 0.5}, Palette.navy, 235),
    Tinted("header", {1, 0.006, 1}, {0.5, 0.17, 0.5}, Palette.amber),
    KaTextLayout{
        name = "title",
        sizeType = Percent, size = {0.6, 0.1, 1},
        position = {0.5, 0.1, 0.5},
        text = Typo("center", Palette.cream, "CHAUCER.TTF", 48) .. '$(optionsTitle)',
    },
    volumeRow("sfx", "optionsSfx", 0.28),
    volumeRow("music", "optionsMusic", 0.40),
    volumeRow("dialog", "optionsDialog", 0.52),
    volumeRow("video", "optionsVideo", 0.64),
    TextButton("tutoButton", "optionsTutorial", {0.22, 0.07, 1}, {0.25, 0.82, 0.5}, 28, "center"),
    TextButton("creditsButton", "optionsCredits", {0.22, 0.07, 1}, {0.5, 0.82, 0.5}, 28, "center"),
    TextButton("quitButton", "optionsBack", {0.22, 0.07, 1}, {0.75, 0.82, 0.5}, 28, "center"),
}
