// Small line icons drawn in the current text colour.
import type { ReactNode } from 'react'

function Svg({ size = 16, children, label }: { size?: number; children: ReactNode; label?: string }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden={label ? undefined : true}
      aria-label={label}
    >
      {children}
    </svg>
  )
}

type P = { size?: number }

export const UndoIcon = (p: P) => <Svg {...p}><path d="M9 14 4 9l5-5" /><path d="M4 9h10a6 6 0 0 1 0 12h-3" /></Svg>
export const RedoIcon = (p: P) => <Svg {...p}><path d="m15 14 5-5-5-5" /><path d="M20 9H10a6 6 0 0 0 0 12h3" /></Svg>
export const AlignLeftIcon = (p: P) => <Svg {...p}><path d="M4 6h16M4 10h10M4 14h16M4 18h10" /></Svg>
export const AlignCenterIcon = (p: P) => <Svg {...p}><path d="M4 6h16M7 10h10M4 14h16M7 18h10" /></Svg>
export const JustifyIcon = (p: P) => <Svg {...p}><path d="M4 6h16M4 10h16M4 14h16M4 18h16" /></Svg>
export const QuoteIcon = (p: P) => <Svg {...p}><path d="M7 7h4v4H8a1 1 0 0 0-1 1v5M14 7h4v4h-3a1 1 0 0 0-1 1v5" /></Svg>
export const OrderedListIcon = (p: P) => <Svg {...p}><path d="M10 6h10M10 12h10M10 18h10M4 6h1v4M4 10h2M4 14.5c.5-.7 2-.7 2 .3 0 .9-2 1.2-2 2.2h2" /></Svg>
export const BulletListIcon = (p: P) => <Svg {...p}><path d="M9 6h11M9 12h11M9 18h11" /><circle cx="4.5" cy="6" r="1" /><circle cx="4.5" cy="12" r="1" /><circle cx="4.5" cy="18" r="1" /></Svg>
export const ImageIcon = (p: P) => <Svg {...p}><rect x="3" y="4" width="18" height="16" rx="2" /><circle cx="9" cy="10" r="2" /><path d="m21 16-5-5-9 9" /></Svg>
export const PanelIcon = (p: P) => <Svg {...p}><rect x="3" y="4" width="18" height="16" rx="2" /><path d="M15 4v16" /></Svg>
export const UploadIcon = (p: P) => <Svg {...p}><path d="M12 16V4M7 9l5-5 5 5" /><path d="M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3" /></Svg>
export const PlusIcon = (p: P) => <Svg {...p}><path d="M12 5v14M5 12h14" /></Svg>
export const BookIcon = (p: P) => <Svg {...p}><path d="M5 4h9a4 4 0 0 1 4 4v12H9a4 4 0 0 1-4-4z" /><path d="M5 16a4 4 0 0 1 4-4h9" /></Svg>
export const ClockIcon = (p: P) => <Svg {...p}><circle cx="12" cy="12" r="8" /><path d="M12 8v4l3 2" /></Svg>
export const ChevronRightIcon = (p: P) => <Svg {...p}><path d="m9 6 6 6-6 6" /></Svg>
export const PencilIcon = (p: P) => <Svg {...p}><path d="M4 20h4L19 9l-4-4L4 16z" /></Svg>
export const PenIcon = (p: P) => <Svg {...p}><path d="M12 19l7-7 3 3-7 7z" /><path d="M18 13l-1.5-7.5L2 2l3.5 14.5L13 18z" /><circle cx="11" cy="11" r="2" /></Svg>
export const NoteIcon = (p: P) => <Svg {...p}><path d="M6 3h9l4 4v14H6z" /><path d="M9 12h6M9 16h4" /></Svg>
export const OutlineIcon = (p: P) => <Svg {...p}><path d="M4 6h4M4 12h4M4 18h4M11 6h9M11 12h9M11 18h9" /></Svg>
export const ExpandIcon = (p: P) => <Svg {...p}><path d="M4 4h16v16H4zM9 4v16" /><path d="m13 10 2 2-2 2" /></Svg>
export const WarningIcon = (p: P) => <Svg {...p}><path d="M12 3 2 21h20z" /><path d="M12 10v5M12 18v.5" /></Svg>

export function DragDots() {
  return (
    <svg width="8" height="14" viewBox="0 0 8 14" aria-hidden="true" fill="currentColor">
      {[0, 1].map((col) => [0, 1, 2, 3].map((row) => <circle key={`${col}-${row}`} cx={2 + col * 4} cy={2 + row * 3.3} r="1" />))}
    </svg>
  )
}
