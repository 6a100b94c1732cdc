/*
 * Recomputes which main-menu commands are enabled for the active child window, keyed by the window
 * kind in the first byte of the child's tag. MenuUpdate first disables every item in
 * kContextItems, then turns back on only those the active kind supports. Enlarge comes from
 * comparing the child's size with EnlargedSizeOfKind, and some items mirror the child's own
 * buttons. Copy, Cut, Paste and Save depend on the list selection, the read-only state and the
 * kind of the clipboard text. Each call starts from a cleared menu, so the result depends only on
 * the state at the time of the call, and it writes the shared gClipKind on the way.
 */
#include "app/menuupdate.h"

#include <initializer_list>

#include "app/appstate.h"
#include "services/childview.h"
#include "services/mainview.h"
#include "app/slots.h"
#include "core/bytes.h"
#include "files/clipboard.h"
#include "platform/twips.h"

namespace {

// MenuUpdate clears these items on each call; an item left out of this list would keep whatever
// state an earlier call gave it.
const char* const kContextItems[] = {"mnuIngrandisci", "mnuTaglia",  "mnuIncolla",  "mnuCopia",   "mnuSalva",
                                     "mnuSalvaAs",     "mnuLoadAll", "mnuLoadArr",  "mnuLoadSty", "mnuShowSty",
                                     "mnuLoadPrg",     "mnuShowPrg", "mnuEditArr",  "mnui40DBArr", "mnuCancella",
                                     "mnuDBArrApri",   "mnuAddAll"};

}  // namespace

// Returns the enlarged size, height first, for a window kind: some kinds read sizes from globals
// and others use fixed twips, and kinds that share a layout share a case. Every kind that reaches
// the Enlarge rule in MenuUpdate has a case here; any other kind gives {0, 0}.
WindowSize EnlargedSizeOfKind(int kind) {
  switch (kind) {
    case 2: case 3: return {gArrABBigHeight, gArrABBigWidth};
    case 4: case 5: case 6: case 7: case 8: return {gPcgAEBigHeight, gPcgAEBigWidth};
    case 9: case 10: return {gDrumBigHeight, gDrumBigWidth};
    case 12: return {6072, 4308};
    case 13: return {5916, 9228};
    case 14: case 25: return {5640, 9072};
    case 15: return {5532, 9288};
    case 16: return {5760, 8000};
    case 17: case 18: return {gStyABBigHeight, gStyABBigWidth};
    case 19: return {gArrUBigHeight, gArrUBigWidth};
    case 20: return {gArrNewBigHeight, gArrNewBigWidth};
    case 21: case 22: return {gPrgUNBigHeight, gPrgUNBigWidth};
    case 23: case 24: return {gStyUNBigHeight, gStyUNBigWidth};
    default: return {0, 0};
  }
}

namespace {

// True only when the list has a current line and that line is itself selected; an index of -1
// means there is no current line.
bool HasSelectedItem(const ChildView& child) {
  const int i = child.ListIndex();
  return i != -1 && child.ListSelected(i);
}

// Any of the 64 lines of a bank's list is selected: Copy has something to
// take.
bool AnyBankLineSelected(const ChildView& child) {
  for (int i = 0; i < 64; ++i)
    if (child.ListSelected(i)) return true;
  return false;
}

}  // namespace

void MenuUpdate() {
  // Nothing is touched while closing or without a main view, so the menu keeps its last state.
  if (gClosing) return;
  MainView* main = TheMainView();
  if (!main) return;
  for (const char* item : kContextItems) main->SetMenuEnabled(item, false);

  ChildView* child = main->ActiveChild();
  // With no counted window open, or the active child missing or unloading, only Window and Close
  // are switched off; the context items are already off from above.
  const int sum = gArrWinCount + gStyWinCount + gPrgWinCount + gToolWinCount + gGblWinCount;
  if (sum == 0 || !child || child->Unloading()) {
    main->SetMenuEnabled("mnuWindow", false);
    main->SetMenuEnabled("mnuChiudi", false);
    return;
  }
  main->SetMenuEnabled("mnuWindow", true);

  const std::string& tag = child->Tag();
  // Read-only comes either from the child's tag, where byte 2 equals 1, or from the global Read
  // Only check; either one blocks Save, Cut and Paste below.
  const bool readOnly = Asc(tag, 2) == 1 || main->MenuChecked("mnuRdOnly");
  main->SetMenuEnabled("mnuChiudi", true);

  // The child's size is read as a 16-bit value, as the records keep it.
  const int height = static_cast<int16_t>(child->HeightTwips());
  const int width = child->WidthTwips();
  const int kind = Asc(tag, 1);
  const WindowSize big = EnlargedSizeOfKind(kind);
  // Compared in pixels: a size in twips read back from the screen is
  // rounded to whole pixels.
  auto enlargeRule = [&] {
    main->SetMenuEnabled("mnuIngrandisci", TwipsToPixels(height) != TwipsToPixels(big.height) ||
                                               TwipsToPixels(width) != TwipsToPixels(big.width));
  };
  // Makes a menu item follow the enabled state of the child's matching button, so the menu offers
  // only what the window's button allows.
  auto copy = [&](const char* item, const std::string& button) {
    main->SetMenuEnabled(item, child->ButtonEnabled(button));
  };

  // Kinds that return here stop before the clipboard is read; kinds that break go on to the
  // selection-based rules below.
  switch (kind) {
    case 17: case 18: case 23: case 24: case 16: case 2: case 3:
    case 4: case 5: case 6: case 7: case 8:
      enlargeRule();
      break;
    case 13: case 15: case 9: case 10:
      enlargeRule();
      return;
    case 12:
      copy("mnuCancella", "CommDelete");
      copy("mnuDBArrApri", "CommApri");
      copy("mnuAddAll", "CommAddAll");
      // Cut deletes the selected entry: a line of the database, not a bank.
      if (HasSelectedItem(*child) && child->ListIndex() >= 2) main->SetMenuEnabled("mnuTaglia", true);
      enlargeRule();
      return;
    case 25: case 14:
      enlargeRule();
      if (!readOnly) main->SetMenuEnabled("mnuSalva", true);
      main->SetMenuEnabled("mnuSalvaAs", true);
      return;
    case 19:
      enlargeRule();
      copy("mnuLoadAll", "CommLoadAll");
      copy("mnuLoadArr", "CommLoadArr");
      copy("mnuLoadSty", "CommLoadSty");
      copy("mnuShowSty", "CommShowSty");
      copy("mnuLoadPrg", "CommLoadPrg");
      copy("mnuShowPrg", "CommShowPrg");
      copy("mnuEditArr", "CommEdit");
      copy("mnui40DBArr", "CommAdd");
      break;
    case 20:
      enlargeRule();
      copy("mnuLoadArr", "CommLoadArr");
      copy("mnuLoadSty", "CommLoadSty");
      break;
    case 21: case 22:
      enlargeRule();
      copy("mnuLoadPrg", "CommLoad");
      break;
    default:
      return;  // 11, 27, 28 and any other kind: nothing
  }

  // The first byte of the clipboard text is read as a window kind. With an empty clipboard,
  // gClipKind keeps its earlier value, but every Paste check below tests the text first.
  if (!gClipText.empty()) gClipKind = Asc(gClipText, 1);

  switch (kind) {
    case 2: case 3:
      // Kinds 2 and 3 scan all 64 lines rather than only the current one, so Copy stays on with a
      // multiple selection.
      if (AnyBankLineSelected(*child)) main->SetMenuEnabled("mnuCopia", true);
      main->SetMenuEnabled("mnuSalvaAs", true);
      break;
    case 4: case 5: case 6: case 7: case 8:
      if (HasSelectedItem(*child)) main->SetMenuEnabled("mnuCopia", true);
      break;
    case 19: case 20: case 21: case 22: {
      // A read-only document is never saved in place; Save As writes another file.
      if (!readOnly) main->SetMenuEnabled("mnuSalva", true);
      main->SetMenuEnabled("mnuSalvaAs", true);
      if (!HasSelectedItem(*child)) break;
      // A line of two characters or fewer after trimming is an empty slot: Copy and Cut need a
      // filled slot, while Paste needs an empty one.
      const std::string text = RTrim(child->ListText(child->ListIndex()));
      if (text.size() > 2) {
        main->SetMenuEnabled("mnuCopia", true);
        if (!readOnly) main->SetMenuEnabled("mnuTaglia", true);
      } else if (!gClipText.empty() && !readOnly) {
        bool fits;
        // Paste needs matching families. Kinds 19 and 20 accept clipboard kinds 2, 3, 19 and 20,
        // and kinds 21 and 22 accept 4 to 8, 21 and 22. For example, a clipboard of kind 5 enables
        // Paste in a kind 21 window but not in a kind 19 one.
        if (kind == 19 || kind == 20)
          fits = gClipKind == 2 || gClipKind == 3 || gClipKind == 19 || gClipKind == 20;
        else
          fits = (gClipKind >= 4 && gClipKind <= 8) || gClipKind == 21 || gClipKind == 22;
        if (fits) main->SetMenuEnabled("mnuIncolla", true);
      }
      break;
    }
    case 23: case 24: {
      if (!readOnly) main->SetMenuEnabled("mnuSalva", true);
      main->SetMenuEnabled("mnuSalvaAs", true);
      if (!HasSelectedItem(*child)) break;
      const int index = child->ListIndex();
      // Indices 4, 9 and 14 close each run of five lines that index / 5 maps to a group, and they
      // take none of the items below; index 7, for example, checks the button CommLoadStyGrp_1.
      if (index == 4 || index == 9 || index == 14) break;
      // Load Style sends the bank of the selected slot, as that bank's own
      // Load Styles button does, and only while that button is on.
      if (child->ButtonEnabled("CommLoadStyGrp_" + CStr(index / 5))) main->SetMenuEnabled("mnuLoadSty", true);
      // The slot name starts at character 5 of the trimmed line. A line of exactly two characters
      // has no name and counts as empty, as does the name "- empty -".
      const std::string text = RTrim(child->ListText(index));
      const bool emptySlot = text.size() == 2;
      if (emptySlot) main->SetMenuEnabled("mnuTaglia", false);
      const std::string name = emptySlot ? std::string() : Mid(text, 5);
      if (name == "- empty -" || emptySlot) {
        if (!gClipText.empty() && (gClipKind == 23 || gClipKind == 24) && !readOnly)
          main->SetMenuEnabled("mnuIncolla", true);
      } else {
        main->SetMenuEnabled("mnuCopia", true);
        if (!readOnly) main->SetMenuEnabled("mnuTaglia", true);
      }
      break;
    }
    default:
      break;
  }
}
