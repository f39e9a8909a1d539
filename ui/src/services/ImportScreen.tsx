// The manuscript import screen lives with the rest of the import.
export { ImportScreen } from '../import/ImportScreen'
