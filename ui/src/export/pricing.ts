// Price and cover arithmetic of the publishing pages. Pure functions; amounts in the currency of
// the prices given.
import { trimSizes } from './kdp'

export interface TrimRecord {
  id: string
  label: string
  widthIn: number
  heightIn: number
}

export const trimById: Readonly<Record<string, TrimRecord>> = Object.freeze(
  Object.fromEntries(trimSizes.map((t) => [t.id, { id: t.id, label: t.label, widthIn: t.widthIn, heightIn: t.heightIn }])),
)

const GENRE_PRICE_RANGES: Readonly<Record<string, readonly [number, number]>> = {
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

export interface EbookRoyalty {
  tier: '70%' | '35%'
  deliveryCost: number | null
  netPerSale: number
}

export function kdpEbookRoyalty(price: number, sizeMb = 1): EbookRoyalty {
  const p = price < 0 ? 0 : price
  if (p >= 2.99 && p <= 9.99) {
    const deliveryCost = Math.max(0, sizeMb * 0.06)
    return { tier: '70%', deliveryCost, netPerSale: Math.max(0, p * 0.7 - deliveryCost) }
  }
  return { tier: '35%', deliveryCost: null, netPerSale: p * 0.35 }
}

export const isLargeTrim = (widthIn: number, heightIn: number): boolean => widthIn > 6.12 || heightIn > 9

export interface PrintingCostInput {
  pageCount: number
  trimWidthIn: number
  trimHeightIn: number
  colorMode: 'bw' | 'standard-color' | 'premium-color'
}

export function printingCost({ pageCount, trimWidthIn, trimHeightIn, colorMode }: PrintingCostInput): number {
  const n = pageCount < 0 ? 0 : pageCount
  if (colorMode === 'standard-color') return 0.85 + n * 0.0255
  if (colorMode === 'premium-color') return 0.85 + n * 0.07
  const large = isLargeTrim(trimWidthIn, trimHeightIn)
  if (!large && n <= 108) return 2.3
  return 1 + n * (large ? 0.018 : 0.012)
}

export const minimumListPrice = (cost: number): number => cost / 0.6

// At the minimum list price the royalty is exactly 0, not a rounding residue either side of it.
export function paperbackRoyalty(price: number, cost: number): number {
  const royalty = price * 0.6 - cost
  return royalty > 1e-9 ? royalty : 0
}

export function spineWidth(pages: number, paper: 'white' | 'cream' | string): number {
  const raw = pages * (paper === 'white' ? 0.002252 : 0.0025)
  return Math.round(raw * 10_000) / 10_000
}

const BLEED_IN = 0.125

export const fullCoverWidth = (trimWidthIn: number, spineWidthIn: number): number =>
  trimWidthIn + spineWidthIn + trimWidthIn + 2 * BLEED_IN

export const fullCoverHeight = (trimHeightIn: number): number => trimHeightIn + 2 * BLEED_IN

export function genrePriceRange(genreId: string | null | undefined): { low: number; high: number } | null {
  if (!genreId || !Object.prototype.hasOwnProperty.call(GENRE_PRICE_RANGES, genreId)) return null
  const [low, high] = GENRE_PRICE_RANGES[genreId]
  return { low, high }
}

export const inchesToCm = (length: number): number => length * 2.54
