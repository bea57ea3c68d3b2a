-- The second page of the logbook: its heading, and only the rings of the
-- harbour master's coffee cup so far, where the page opens. The dots of the
-- heading band say it is the last page.
dofile("DocumentsBrowser/Documents/pageText.lua")
local children = LogbookFolio(LogbookHeading({ name = "root", sizeType = Percent, size = {1, 1, 1} }), 1)
-- The cup set down twice, the second time half over the first ring.
table.insert(children, PagePicture(LogbookPage, "coffeeRing1", "DocumentsBrowser/Documents/coffeeRing.png",
    720, 420, 230, 230))
table.insert(children, PagePicture(LogbookPage, "coffeeRing2", "DocumentsBrowser/Documents/coffeeRing.png",
    830, 560, 210, 210))
KaLayout(children)
