-- The second and last mission of the campaign "campaign1": the valley's hangars once more.
CAMPAIGN_MISSION = 2
dofile("levels/campaign/campaign.lua")
