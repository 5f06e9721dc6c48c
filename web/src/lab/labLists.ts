// The user's lab lists: named, coloured groups of lab entries kept by the account service,
// with their counts, the lab tab's list filter and the list dialog being shown.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { invoke } from '../bridge'

export const LIST_COLORS = ['violet', 'blue', 'teal', 'yellow', 'orange', 'red', 'pink', 'gray'] as const
export type ListColor = (typeof LIST_COLORS)[number]
export const LIST_NAME_MAX = 24

/** The colour of a list as a CSS reference; a colour the palette does not know is drawn gray. */
export function listColorVar(color: unknown): string {
  const c = (LIST_COLORS as readonly unknown[]).includes(color) ? (color as string) : 'gray'
  return `var(--list-${c}-rgb)`
}

export interface LabList {
  id: number
  name: string
  color: string
  position?: number
  count: number
}
export type ListFilter = 'all' | 'none' | number
export interface ListDialogRequest {
  list: LabList | null
  assignTo: number | null
}

/** The first palette colour no list uses yet. */
export function freeColor(lists: LabList[]): ListColor {
  return LIST_COLORS.find((c) => !lists.some((l) => l.color === c)) ?? 'violet'
}

export const useLabListsStore = defineStore('labLists', () => {
  const lists = ref<LabList[]>([])
  const total = ref(0)
  const unlisted = ref(0)
  const max = ref(20)
  const supported = ref<boolean | null>(null)
  const filter = ref<ListFilter>('all')
  const dialog = ref<ListDialogRequest | null>(null)

  const canAdd = computed(() => lists.value.length < max.value)
  function byId(id: number | null | undefined): LabList | null {
    if (id === null || id === undefined) return null
    return lists.value.find((l) => l.id === id) ?? null
  }

  async function load(): Promise<void> {
    let reply: { data?: LabList[]; total?: number; unlisted?: number; max?: number } | null
    try {
      reply = await invoke('lab_lists')
    } catch {
      if (supported.value === null) supported.value = false
      return
    }
    if (reply === null || reply === undefined) {
      supported.value = false
      lists.value = []
      filter.value = 'all'
      return
    }
    supported.value = true
    lists.value = reply.data ?? []
    total.value = reply.total ?? 0
    unlisted.value = reply.unlisted ?? 0
    if (reply.max) max.value = reply.max
    if (typeof filter.value === 'number' && !byId(filter.value)) filter.value = 'all'
  }

  async function save(listId: number | null, name: string, color: string): Promise<LabList> {
    const reply = await invoke<LabList>('lab_list_save', { listId, name, color })
    const have = lists.value.find((l) => l.id === reply.id)
    if (have) {
      have.name = reply.name
      have.color = reply.color
    } else {
      lists.value.push({ ...reply, count: 0 })
    }
    return reply
  }

  async function remove(listId: number): Promise<void> {
    await invoke('lab_list_delete', { listId })
    const gone = byId(listId)
    lists.value = lists.value.filter((l) => l.id !== listId)
    if (gone) unlisted.value += gone.count
    if (filter.value === listId) filter.value = 'all'
  }

  function recount(listId: number | null, delta: number): void {
    if (listId === null) {
      unlisted.value = Math.max(0, unlisted.value + delta)
      return
    }
    const l = byId(listId)
    if (l) l.count = Math.max(0, l.count + delta)
  }

  async function assign(favoriteId: number, fromListId: number | null, toListId: number | null): Promise<void> {
    if (fromListId === toListId) return
    await invoke('lab_set_list', { favoriteId, listId: toListId })
    recount(fromListId, -1)
    recount(toListId, +1)
  }

  function dropped(listId: number | null): void {
    total.value = Math.max(0, total.value - 1)
    recount(listId, -1)
  }

  return { lists, total, unlisted, max, supported, filter, dialog, canAdd, byId, load, save, remove, assign, dropped, recount }
})
