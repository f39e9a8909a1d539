// Renders one element into the test document for a test, with React's act checks on.
import { act } from 'react'
import type { ReactElement } from 'react'
import { createRoot } from 'react-dom/client'

;(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true

export function mount(element: ReactElement): () => void {
  const host = document.createElement('div')
  document.body.appendChild(host)
  const root = createRoot(host)
  act(() => root.render(element))
  return () => {
    act(() => root.unmount())
    host.remove()
  }
}
