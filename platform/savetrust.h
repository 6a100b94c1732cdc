// The rules by which the save engine trusts what it finds, written once.
// The code names each rule by its number where it keeps it ("trust rule
// 4"). Not for use outside platform/.
//
// Whatever stands beside a document may have been put there by someone
// else: another user of a shared folder, an unpacked archive, a restored
// backup. Owning, linking or rewriting a file proves nothing. So a record
// of a save is acted on only when it can only have come from this user's
// own copies of the program, for a save of this very document, and a write
// goes nowhere but where the user meant:
//
// 1. The key. A record's bytes carry an HMAC-SHA256 under the user's save
//    key (savekey.h), which only the user may read. Where no key can be
//    had, no record is acted on: one that looks like ours is only said.
// 2. Its name. A record stands at a name the key derives from its file's
//    name (a slot, savehomes.h): it is found without listing a folder, and
//    no one else can tell the name beforehand.
// 3. The record file. A regular file of this user, mode 0600 with one
//    name, at most 64 KiB, whole (it ends with its mac line), which lists
//    itself among its copies with the inode and birth time it was written
//    with: a copy brought back from a backup or an archive is a new file.
// 4. Its scope. It names its files by their names in their folders, so
//    that it still counts once a folder is reached another way (moved,
//    renamed, a stick mounted elsewhere), and names nothing but the name
//    asked for, other names of the same file (a file written in place) and
//    the companions beside those (the ".sty" of an ".arr", the ".pgg" of a
//    ".prg", and back), each leading now to the file recorded for it; its
//    side files stand beside their files or in the settings folder, and its
//    copies beside one of its files or in the settings folder.
// 5. The same file. A file found now is the one recorded when it has the
//    recorded inode and birth time (and device, where both know theirs):
//    SameFile (savefileops.h) is the one test of it. Where the file system
//    keeps no stable inode numbers (FAT, exFAT) that cannot be asked, and
//    the contents decide.
// 6. The files stand as the save left them: each the file recorded,
//    holding the old or the new content (a file written in place: or each
//    byte old or new at its place, as a write stopped part way leaves it).
//    Else the record is stale, and never applied.
// 7. The moment of the act. Each side file is checked again just before it
//    is renamed, read or written from (this user's regular file, the one
//    recorded, with the recorded content), and what stands in a document's
//    place after a rename is checked to be that very file: anything else
//    that landed there is taken out again.
// 8. Links. A write (a save, and the renames, writes and removals by which
//    a resolve finishes or rolls back a killed save) follows a symbolic
//    link, on any part of its path, only where no one else can have put it
//    there: the user, root or the owner of the link's folder made it, and
//    that folder is writable by no one but its owner (by its mode and its
//    access list; the owner's private group counts as the owner's) or
//    carries the sticky bit. In a folder others may write without the
//    sticky bit, no link is followed for a write. Each folder of the path
//    is opened once, without following a link, and the write is done
//    relative to it (pathwalk.h), so that no swap between the check and the
//    write can send it elsewhere. Reads, and the lookup of the folders a
//    read locks, follow any link.
//
// Anything else beside a document is left alone and never stops an open or
// a save: the document opens and saves as if it were not there.
#pragma once
