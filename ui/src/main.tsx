import { createRoot } from 'react-dom/client'
import './styles/global.css'
import { AppRoot } from './components/AppRoot'

createRoot(document.getElementById('root') as HTMLElement).render(<AppRoot />)
