import { useEffect, useState } from 'react'
import { listen, pageDialogs, PAGE_DIALOG_CLOSED_EVENT, PAGE_DIALOG_EVENT } from '../bridge'
import type { PageDialogRequest } from '../bridge'
import { uiPalette } from '../styles/palette'
import { modalTitle, primaryButton, secondaryButton } from './Modal'
import { FileChooser } from './FileChooser'
import { dialogButtons, PageDialogFrame } from './PageDialogFrame'

// The dialogs that the shell hands to the page when there is no window to draw native ones
// (the application in a browser). Requests queue up and are shown one at a time; the shell
// tells every page when one of them was answered, so a second tab closes its copy.
export function PageDialogHost() {
  const [queue, setQueue] = useState<PageDialogRequest[]>([])

  useEffect(() => {
    let mounted = true
    const stops: (() => void)[] = []
    const keep = (stop: () => void) => (mounted ? stops.push(stop) : stop())
    const drop = (id: number) => setQueue((q) => q.filter((r) => r.id !== id))
    listen(PAGE_DIALOG_EVENT, (payload) => {
      const request = payload as PageDialogRequest
      if (request && typeof request.id === 'number') setQueue((q) => [...q.filter((r) => r.id !== request.id), request])
    })
      .then(keep)
      .catch((error) => console.error('[dialogs] listener registration failed', error))
    listen(PAGE_DIALOG_CLOSED_EVENT, (payload) => {
      const id = (payload as { id?: unknown } | null)?.id
      if (typeof id === 'number') drop(id)
    })
      .then(keep)
      .catch((error) => console.error('[dialogs] listener registration failed', error))
    return () => {
      mounted = false
      for (const stop of stops) stop()
    }
  }, [])

  const current = queue[0]
  if (!current) return null
  const done = () => setQueue((q) => q.filter((r) => r.id !== current.id))
  return current.command === 'plugin:dialog|message' ? (
    <MessageBox key={current.id} request={current} onDone={done} />
  ) : (
    <FileChooser key={current.id} request={current} onDone={done} />
  )
}

function MessageBox({ request, onDone }: { request: PageDialogRequest; onDone: () => void }) {
  const buttons = request.args.buttons ?? 'Ok'
  const [yes, no] = buttons === 'YesNo' ? ['Yes', 'No'] : buttons === 'OkCancel' ? ['OK', 'Cancel'] : ['OK', null]
  const reply = (value: boolean) => {
    pageDialogs.answer(request.id, value).catch((error) => console.error('[dialogs] answer failed', error))
    onDone()
  }
  return (
    <PageDialogFrame label={request.args.title || 'Folivra'} width={440} onEscape={() => reply(false)} testId="message-box">
      <h2 style={modalTitle}>{request.args.title || 'Folivra'}</h2>
      <p style={{ margin: '14px 0 0', fontSize: 15, lineHeight: 1.5, whiteSpace: 'pre-wrap' }}>{request.args.message ?? ''}</p>
      <div style={dialogButtons}>
        {no && (
          <button type="button" style={secondaryButton(uiPalette.inkLight, false)} onClick={() => reply(false)}>
            {no}
          </button>
        )}
        <button type="button" autoFocus style={primaryButton(false)} onClick={() => reply(true)}>
          {yes}
        </button>
      </div>
    </PageDialogFrame>
  )
}
