// Price, size and trim arithmetic of the publishing pages; the export dialog works with the
// same trim table. Amounts are US dollars, lengths inches.
import trimTable from '../../../data/trim-sizes.json'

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

export const inchesToCm = (inches: number): number => inches * 2.54

export interface EbookRoyalty {
  tier: '70%' | '35%'
  deliveryCost: number | null
  netPerSale: number
}

export function kdpEbookRoyalty(price: number, megabytes = 1): EbookRoyalty {
  const p = Math.max(0, price)
  if (p >= 2.99 && p <= 9.99) {
    const deliveryCost = Math.max(0, megabytes * 0.06)
    return { tier: '70%', deliveryCost, netPerSale: Math.max(0, p * 0.7 - deliveryCost) }
  }
  return { tier: '35%', deliveryCost: null, netPerSale: p * 0.35 }
}

const priceRanges: Readonly<Record<string, readonly [number, number]>> = {
  'literary-fiction': [3.99, 5.99],
  'thriller-mystery': [2.99, 4.99],
  romance: [2.99, 4.99],
  'sci-fi-fantasy': [3.99, 5.99],
  memoir: [4.99, 7.99],
  'self-help-business': [4.99, 9.99],
  'academic-nonfiction': [9.99, 14.99],
  poetry: [2.99, 4.99],
  childrens: [2.99, 4.99],
}

export function ebookPriceRange(genre: string | null | undefined): readonly [number, number] | null {
  return genre && Object.hasOwn(priceRanges, genre) ? priceRanges[genre] : null
}

export const isLargeTrim = (widthIn: number, heightIn: number): boolean => widthIn > 6.12 || heightIn > 9

export type PrintColorMode = 'bw' | 'standard-color' | 'premium-color'

export function printingCost(pageCount: number, colorMode: PrintColorMode, trimWidthIn: number, trimHeightIn: number): number {
  const p = Math.max(0, pageCount)
  if (colorMode === 'standard-color') return 0.85 + 0.0255 * p
  if (colorMode === 'premium-color') return 0.85 + 0.07 * p
  const large = isLargeTrim(trimWidthIn, trimHeightIn)
  if (!large && p <= 108) return 2.3
  return large ? 1 + 0.018 * p : 1 + 0.012 * p
}

export const minimumListPrice = (cost: number): number => cost / 0.6

export const paperbackRoyalty = (price: number, cost: number): number => Math.max(0, price * 0.6 - cost)

export type PaperColor = 'white' | 'cream'

export const spineWidth = (pages: number, paper: PaperColor): number =>
  Math.round(pages * (paper === 'white' ? 0.002252 : 0.0025) * 10000) / 10000

const kBleed = 0.125

export const fullCoverWidth = (trimWidthIn: number, spine: number): number => trimWidthIn + spine + trimWidthIn + 2 * kBleed
export const fullCoverHeight = (trimHeightIn: number): number => trimHeightIn + 2 * kBleed

// "6 × 9" (inch mark) (15.24 × 22.86 cm)": the trim selector's option text and what its copy button copies.
export const trimChoiceText = (t: TrimOption): string =>
  `${t.label} (${inchesToCm(t.widthIn).toFixed(2)} × ${inchesToCm(t.heightIn).toFixed(2)} cm)`

// The trim a page computes with: the stored one, or 6 × 9 for an unknown id.
export const trimOrDefault = (id: string | null | undefined): TrimOption => trimById(id) ?? (trimById('6x9') as TrimOption)

// A number written without trailing zeros (0.75, not 0.7500).
export const plainNumber = (n: number): string => String(Number(n.toFixed(4)))

export const dollars = (n: number): string => `$${n.toFixed(2)}`
