// The export dialog lives with the rest of the export.
export { ExportModal } from '../export/ExportModal'
