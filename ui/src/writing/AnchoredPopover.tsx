import { useEffect, useLayoutEffect, useRef, useState } from 'react'
import type { CSSProperties, ReactNode, RefObject } from 'react'
import { createPortal } from 'react-dom'

// Closes on a click outside `ref` (and outside `anchor`, whose own click toggles the popover);
// the listener arrives a moment later so the opening click is not one.
export function useOutsideClose(
  ref: RefObject<HTMLElement | null>,
  onClose: () => void,
  anchor?: RefObject<HTMLElement | null>,
) {
  const close = useRef(onClose)
  close.current = onClose
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node
      if (anchor?.current?.contains(target)) return
      if (ref.current && !ref.current.contains(target)) close.current()
    }
    const t = setTimeout(() => document.addEventListener('mousedown', onDown), 10)
    return () => {
      clearTimeout(t)
      document.removeEventListener('mousedown', onDown)
    }
  }, [ref, anchor])
}

const GAP = 8
const MARGIN = 8

// Where a popover of `width` opens below `anchor`, its right edge under the anchor's, kept on
// screen by `MARGIN` pixels.
export function popoverPlacement(anchor: DOMRect, width: number, viewportWidth: number): { top: number; left: number } {
  const left = Math.min(Math.max(MARGIN, anchor.right - width), viewportWidth - MARGIN - width)
  return { top: anchor.bottom + GAP, left: Math.max(MARGIN, left) }
}

// A popover drawn above the whole page, anchored below `anchor`. The writing header clips its
// own content (a long chapter title is cut with an ellipsis), so a popover inside it would be
// cut down to the header's height; drawn from the document's body, it opens whole.
export function AnchoredPopover(props: {
  anchor: RefObject<HTMLElement | null>
  label: string
  testId: string
  style: CSSProperties & { width: number }
  onClose: () => void
  children: ReactNode
}) {
  const { anchor, style } = props
  const ref = useRef<HTMLDivElement>(null)
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null)
  useOutsideClose(ref, props.onClose, anchor)
  useLayoutEffect(() => {
    const update = () => {
      const box = anchor.current?.getBoundingClientRect()
      if (box) setPlace(popoverPlacement(box, style.width, window.innerWidth))
    }
    update()
    window.addEventListener('resize', update)
    window.addEventListener('scroll', update, true)
    return () => {
      window.removeEventListener('resize', update)
      window.removeEventListener('scroll', update, true)
    }
  }, [anchor, style.width])
  const placed: CSSProperties = {
    ...style,
    position: 'fixed',
    top: place?.top ?? 0,
    left: place?.left ?? 0,
    right: 'auto',
    maxHeight: place ? `calc(100vh - ${place.top + MARGIN}px)` : undefined,
    overflowY: 'auto',
    visibility: place ? 'visible' : 'hidden',
    zIndex: 900,
  }
  return createPortal(
    <div ref={ref} role="dialog" aria-label={props.label} data-testid={props.testId} style={placed}>
      {props.children}
    </div>,
    document.body,
  )
}
