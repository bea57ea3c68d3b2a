-- Shown when a saved game cannot be read while another game is in progress,
-- which a new game would replace.
dofile("menus/confirm/dialog.lua")
ConfirmDialog("confirmSaveCorruptProgress", true)
