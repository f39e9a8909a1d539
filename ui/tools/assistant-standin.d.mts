export interface StandInRequest {
  systemPrompt: string
  userMessage: string
  maxTokens: number
  feature: string
  mode: string
  contentType: string
}
export interface StandIn {
  url: string
  port: number
  setMode(mode: string | string[]): void
  requests(): StandInRequest[]
  state: { slowMs: number }
  close(): Promise<void>
}
export const canned: Record<string, string>
export function startStandIn(options?: { mode?: string; port?: number; slowMs?: number }): Promise<StandIn>
