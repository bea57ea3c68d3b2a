-- A picture laid behind a whole screen, at its own shape: as high as its
-- box (the window, or "size" of it), cropped at the sides of a narrower
-- window and framed on a wider one. The picture sets its own shape when it
-- loads; the safe area below every window's shape keeps its full height at
-- any of them rather than squeezing it.
function Backdrop(layout)
    layout.sizeType = Percent
    layout.size = layout.size or {1, 1, 1}
    layout.ratio = 16 / 9
    layout.ratioMode = PanScan
    layout.safeAreaRatio = 1
    return KaSpriteLayout(layout)
end

-- What lies beside a framed backdrop on a window wider than it: black, as
-- around the splashes, rather than the screen drawn under this one.
function BackdropFrame()
    return KaSpriteLayout{
        name = "backdropFrame",
        sizeType = Percent, size = {1, 1, 1},
        image = "pictures/black64x64.png",
    }
end

-- The part of the backdrop the window shows: the whole window up to the
-- backdrop's shape, the framed backdrop on a wider one.
local function backdropFrame(layout)
    layout.sizeType = Percent
    layout.size = {1, 1, 1}
    layout.ratio = 16 / 9
    layout.ratioMode = PanScan
    layout.safeAreaRatio = 16 / 9
    return layout
end

-- What is laid on a backdrop rather than on the window, so that it keeps
-- its place on the picture beside what the picture shows.
function OnBackdrop(layout)
    return KaLayout(backdropFrame(layout))
end

-- Pictures drawn larger than the frame, and moved in it, cut at its edges:
-- on a window wider than the backdrop nothing of them shows in the black
-- beside it.
function InBackdropFrame(layout)
    return KaClipLayout(backdropFrame(layout))
end
