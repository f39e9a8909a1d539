// Price, size and trim arithmetic of the publishing pages; the export dialog works with the
// same trim table. Amounts are US dollars, lengths inches.
import trimTable from '../../../data/trim-sizes.json'
import { genrePriceRange, inchesToCm, printingCost as printingCostOf } from '../export/pricing'

export interface TrimOption {
  id: string
  label: string
  widthIn: number
  heightIn: number
}

// The back end embeds the same file, so both sides list the same trims in the same order.
export const trimOptions: readonly TrimOption[] = (trimTable as { id: string; label: string; widthIn: number; heightIn: number }[]).map(
  (t) => ({ id: t.id, label: t.label, widthIn: t.widthIn, heightIn: t.heightIn }),
)

export const trimById = (id: string | null | undefined): TrimOption | undefined => trimOptions.find((t) => t.id === id)

// The formulas are the export side's; the publishing pages add the trim choices and formats.
export { fullCoverHeight, fullCoverWidth, inchesToCm, isLargeTrim, kdpEbookRoyalty, minimumListPrice, paperbackRoyalty, spineWidth } from '../export/pricing'
export type { EbookRoyalty } from '../export/pricing'

export function ebookPriceRange(genre: string | null | undefined): readonly [number, number] | null {
  const range = genrePriceRange(genre)
  return range ? [range.low, range.high] : null
}

export type PrintColorMode = 'bw' | 'standard-color' | 'premium-color'

export const printingCost = (pageCount: number, colorMode: PrintColorMode, trimWidthIn: number, trimHeightIn: number): number =>
  printingCostOf({ pageCount, colorMode, trimWidthIn, trimHeightIn })

export type PaperColor = 'white' | 'cream'

// "6 × 9" (inch mark) (15.24 × 22.86 cm)": the trim selector's option text and what its copy button copies.
export const trimChoiceText = (t: TrimOption): string =>
  `${t.label} (${inchesToCm(t.widthIn).toFixed(2)} × ${inchesToCm(t.heightIn).toFixed(2)} cm)`

// The trim a page computes with: the stored one, or 6 × 9 for an unknown id.
export const trimOrDefault = (id: string | null | undefined): TrimOption => trimById(id) ?? (trimById('6x9') as TrimOption)

// A number written without trailing zeros (0.75, not 0.7500).
export const plainNumber = (n: number): string => String(Number(n.toFixed(4)))

export const dollars = (n: number): string => `$${n.toFixed(2)}`
