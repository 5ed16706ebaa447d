// Who may do what inside a team category. The interface only shows or hides controls by role;
// the backend's policies decide.

import type { TeamCategory, TeamMember } from "../../types";

/** The service's invitation page; an invitation link is this address with the token. */
export const INVITE_PAGE_URL = "https://tolvarium.app/invite";
export const inviteLink = (token: string) => `${INVITE_PAGE_URL}?token=${encodeURIComponent(token)}`;

export const TEAM_ROLE_ORDER: Readonly<Record<string, number>> = { owner: 0, admin: 1, member: 2 };

export type Viewer = { userId: string | null; isOwner: boolean; role: string; canWrite: boolean };

export function viewerOf(category: TeamCategory, members: readonly TeamMember[], userId: string | null): Viewer {
  const isOwner = userId !== null && userId !== "" && userId === category.owner_id;
  const role = isOwner ? "owner" : (members.find((m) => m.member_id === userId)?.role ?? "member");
  return { userId, isOwner, role, canWrite: role === "owner" || role === "admin" };
}

/** Members by role (owner, admins, members), then by joining time, oldest first. */
export function sortedMembers(members: readonly TeamMember[]): TeamMember[] {
  const rank = (m: TeamMember) => TEAM_ROLE_ORDER[m.role] ?? 3;
  return [...members].sort((a, b) => rank(a) - rank(b) || (a.joined_at < b.joined_at ? -1 : a.joined_at > b.joined_at ? 1 : 0));
}

/** The name the backend writes into the audit log for a member. */
export const memberLabel = (m: TeamMember) => m.display_name || m.member_email || m.member_id;

/** How a member is shown: the e-mail, or the start of the id when the e-mail is unknown. */
export const memberShown = (m: TeamMember) => m.member_email ?? `${m.member_id.slice(0, 8)}…`;
