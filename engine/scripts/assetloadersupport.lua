-- The Lua side of bulk asset loading, run in each loader's own state before the list file. The loader
-- registers the natives "_AddFiles"(name, remove, recursive), "SetFlags"(prefix, options), "Start"() and
-- "GetNextFile"(folder, previous, recursive); a list file describes groups as (nested) arrays of masks:
--
--   menu = { "gfx/menu/*", "-gfx/menu/unused/*", { "sfx/click.ogg" } }
--
-- A mask names a file or, ending in "*", every indexed file whose name begins with the rest; a leading
-- "-" removes the matching names from what was collected before.

-- Walks the indexed names below folder and adds (or removes) each one. "file" is a global on purpose: list
-- files may read it.
function DoAddFiles( folder, remove, recursive )
    file = ""
    repeat
        file = GetNextFile( folder, file, recursive ) or ""
        if file ~= "" then
            _AddFiles( file, remove, false )
        end
    until file == ""
end

-- The mask without its trailing "*".
function CleanFiles( mask )
    if string.sub( mask, -1 ) == "*" then
        return string.sub( mask, 1, -2 )
    end
    return mask
end

function Add( mask )
    DoAddFiles( CleanFiles( mask ), false, false )
end

function AddTree( mask )
    DoAddFiles( CleanFiles( mask ), false, true )
end

function Exclude( mask )
    DoAddFiles( CleanFiles( mask ), true, false )
end

function ExcludeTree( mask )
    DoAddFiles( CleanFiles( mask ), true, true )
end

-- One mask of a group: a leading "-" excludes. Masks of groups always take subfolders along.
function HandleMask( mask )
    exclude = false
    if string.sub( mask, 1, 1 ) == "-" then
        mask = string.sub( mask, 2 )
        exclude = true
    end
    DoAddFiles( CleanFiles( mask ), exclude, true )
end

-- Every mask of a group in array order; nested tables are groups of their own.
function Load( list )
    for _, entry in ipairs( list ) do
        if type( entry ) == "table" then
            Load( entry )
        else
            HandleMask( entry )
        end
    end
end
