export { WritingToolsHeader } from '../writing/WritingHeader'
export type { WritingToolsHandle } from '../writing/WritingHeader'
export { NotesPanel } from '../writing/NotesPanel'
