// The book-structure guide: alone on the "assembly" screen, or over the editor.
export { StructureGuideDialog as BookGuide } from '../guide/StructureGuideDialog'
