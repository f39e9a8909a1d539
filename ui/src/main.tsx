import { createRoot } from 'react-dom/client'
import './styles/global.css'
import { AppRoot } from './components/AppRoot'
import { restoreKeptState } from './settings/keptState'

// The kept settings are back in the page's storage before anything reads them.
void restoreKeptState().finally(() => createRoot(document.getElementById('root') as HTMLElement).render(<AppRoot />))
