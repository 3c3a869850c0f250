// The font of a text run: the writer answers a run of one realisation from its memory, and asks the font room
// (FindOrMakeFont) for any other.
#include "pdf/doc_writer.h"

CPDF_Font* CPDF_DocWriter::SelectFont(FONTOBJ* fontObject) {
  const IFIMETRICS* ifi = FONTOBJ_pifi(fontObject);
  if (!ifi) return nullptr;
  // Text runs come in long series of one font: the realisation (its number tells it from one made later in the
  // same place) answered last time keeps its answer while the job's fonts stay.
  if (lastSelection.font && lastSelection.fontObject == fontObject && lastSelection.uniq == fontObject->iUniq)
    return lastSelection.font;
  CPDF_Font* selected = FindOrMakeFont(fontObject, ifi);
  lastSelection = {fontObject, fontObject->iUniq, selected};
  return selected;
}
